// The address book without windows: splitting an entry into the editor's five
// fields and joining them again, reading the file and its lines, keeping the list
// sorted without case duplicates, the bytes written back, and the name of the
// lock that dies with the editor that holds the book.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

constexpr int ADDRESS_FIELD_CHARS = 64;   // login, host, display name, mail address
constexpr int ADDRESS_PORT_CHARS = 16;    // the port field's typing limit
constexpr int ADDRESS_ENTRY_CHARS = 279;  // an entry as written and as the To text
constexpr int ADDRESS_LINE_CHARS = 557;   // a line as read

struct AddressFields {
  std::string login;
  std::string host;
  std::string port;
  std::string name;  // the mail part's display name
  std::string mail;  // the mail part's address
};

// Splits an entry (its first 279 characters): after the first "+" the mail
// part ("name"<address>, or the part as it stands into `mail`), then a port
// after the first ":", then login and host around the first "@".
AddressFields address_fields_from_text(const char* text);

// Builds an entry from the fields, each tidied and cut to 64 characters:
// login@host (or the one present), ":port" only after a login or host, then
// "+" and "name"<address>, the address or the name. At most 279 characters.
std::string address_text_from_fields(const AddressFields& fields);

// The entries of a file's bytes: CR, LF or CR LF end a line, a line is cut to
// 557 characters (the rest of a longer line is dropped), empty lines are skipped.
std::vector<std::string> address_book_parse(const char* data, size_t size);

// Reads and parses the book at `path` into `entries`; false (and nothing
// read) when the file cannot be opened or read, or is beyond 64 MiB.
bool address_book_read(const char* path, std::vector<std::string>* entries);

// A comparison without regard to letter case: <0, 0, >0. The window passes the
// system's, so that the list's own order and ours agree; elsewhere
// text_compare_nocase serves.
using AddressCompare = int (*)(const char*, const char*);

// Sorts the entries (stable) and keeps only the first of entries that compare
// equal, so that no two differ only in letter case.
void address_book_sort_unique(std::vector<std::string>* entries, AddressCompare compare);

// The file's bytes: every entry cut to 279 characters and ended with CR LF.
std::string address_book_format(const std::vector<std::string>& entries);

// The name of the lock object for a book: the same for every spelling of the
// path that differs only in letter case or slash direction.
void address_lock_name(const char* full_path, char* out, size_t capacity);
