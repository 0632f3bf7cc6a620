/*
 * Converts address entries to and from their separate fields, and a book's bytes to and from a
 * list of entries. Splitting works from the mail end backwards and leaves most parts as they
 * stand; joining tidies every field and puts the marks back. A book's bytes go through the line
 * parser into a list, which is sorted in place and formatted again for writing. Lines may be
 * longer when read than when written, so a long entry can come back shorter. No state is kept
 * between calls.
 */
#include "ui/address_book.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text_utils.h"

namespace {

// A field as the dialog reads it: at most 64 characters, tidied.
std::string tidied(const std::string& field, size_t limit = ADDRESS_FIELD_CHARS) {
  // Bounds the result even if a larger `limit` is passed.
  char buffer[ADDRESS_FIELD_CHARS + 1];
  snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(std::min(limit, field.size())), field.c_str());
  tidy_text(buffer);
  return buffer;
}

// tidy_text works in place on a NUL-terminated buffer, hence the copy. Unlike tidied(), this sets
// no length limit.
std::string tidied_piece(const char* start, size_t length) {
  std::string piece(start, length);
  std::vector<char> buffer(piece.begin(), piece.end());
  buffer.push_back('\0');
  tidy_text(buffer.data());
  return buffer.data();
}

void split_mail(const char* mail, AddressFields* out) {
  const char* open = strchr(mail, '<');
  if (!open) {
    out->mail = mail;
    return;
  }
  const char* close = strchr(open + 1, '>');
  // Without a closing ">" the address runs to the end; text after a ">" is dropped.
  const size_t length = close ? static_cast<size_t>(close - open - 1) : strlen(open + 1);
  out->mail = tidied_piece(open + 1, length);
  out->name = tidied_piece(mail, static_cast<size_t>(open - mail));
}

}  // namespace

AddressFields address_fields_from_text(const char* text) {
  AddressFields out;
  if (!text) return out;
  std::string rest(text, strnlen(text, ADDRESS_ENTRY_CHARS));
  const size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    // Must run before the resize, which cuts off the text it reads.
    split_mail(rest.c_str() + plus + 1, &out);
    rest.resize(plus);
  }
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    out.port = rest.substr(colon + 1);
    rest.resize(colon);
  }
  const size_t at = rest.find('@');
  if (at != std::string::npos) {
    out.login = rest.substr(0, at);
    out.host = rest.substr(at + 1);
  } else {
    out.host = rest;
  }
  return out;
}

std::string address_text_from_fields(const AddressFields& fields) {
  const std::string login = tidied(fields.login);
  const std::string host = tidied(fields.host);
  std::string entry;
  if (!login.empty() && !host.empty()) {
    entry = login + "@" + host;
  } else {
    // A login alone is written bare, so splitting the entry again returns it as the host.
    entry = login.empty() ? host : login;
  }
  if (!entry.empty()) {
    const std::string port = tidied(fields.port);
    if (!port.empty()) entry += ":" + port;
  }
  const std::string name = tidied(fields.name);
  const std::string mail = tidied(fields.mail);
  if (!name.empty() || !mail.empty()) {
    entry += "+";
    if (!name.empty() && !mail.empty()) {
      entry += "\"" + name + "\"<" + mail + ">";
    } else {
      entry += mail.empty() ? name : mail;
    }
  }
  // Five full fields with their marks come to 327 characters; the cut then takes the end of the
  // mail address.
  if (entry.size() > static_cast<size_t>(ADDRESS_ENTRY_CHARS)) entry.resize(ADDRESS_ENTRY_CHARS);
  return entry;
}

std::vector<std::string> address_book_parse(const char* data, size_t size) {
  std::vector<std::string> entries;
  size_t i = 0;
  while (i < size) {
    const size_t start = i;
    while (i < size && data[i] != '\r' && data[i] != '\n') i++;
    // `i` is already at the line's end, so the excess is dropped and does not become another
    // entry.
    const size_t length = std::min(i - start, static_cast<size_t>(ADDRESS_LINE_CHARS));
    // A NUL inside a line ends the entry there, as it would in the list.
    const size_t text = strnlen(data + start, length);
    if (text > 0) entries.emplace_back(data + start, text);
    if (i < size && data[i] == '\r') i++;
    if (i < size && data[i] == '\n') i++;
  }
  return entries;
}

bool address_book_read(const char* path, std::vector<std::string>* entries) {
  constexpr size_t MAX_BYTES = 64u << 20;  // a book beyond this is not a hand-kept list
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  std::string bytes;
  char chunk[65536];
  size_t got;
  bool fits = true;
  while (fits && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    fits = bytes.size() + got <= MAX_BYTES;
    if (fits) bytes.append(chunk, got);
  }
  // Tells a read error from the end of the file, and must be asked before fclose.
  const bool read = fits && !ferror(file);
  fclose(file);
  if (!read) return false;
  *entries = address_book_parse(bytes.data(), bytes.size());
  return true;
}

// Sorting brings equal entries together, as std::unique needs. Being stable, it keeps their order:
// of "Bob@x" followed by "bob@x", "Bob@x" stays.
void address_book_sort_unique(std::vector<std::string>* entries, AddressCompare compare) {
  std::stable_sort(entries->begin(), entries->end(),
                   [compare](const std::string& a, const std::string& b) { return compare(a.c_str(), b.c_str()) < 0; });
  auto end = std::unique(entries->begin(), entries->end(), [compare](const std::string& a, const std::string& b) {
    return compare(a.c_str(), b.c_str()) == 0;
  });
  entries->erase(end, entries->end());
}

std::string address_book_format(const std::vector<std::string>& entries) {
  std::string out;
  size_t total = 0;
  // The 2 is for CR LF, so the reserved size is exact.
  for (const std::string& e : entries) total += std::min(e.size(), static_cast<size_t>(ADDRESS_ENTRY_CHARS)) + 2;
  out.reserve(total);
  for (const std::string& e : entries) {
    out.append(e, 0, std::min(e.size(), static_cast<size_t>(ADDRESS_ENTRY_CHARS)));
    out += "\r\n";
  }
  return out;
}

void address_lock_name(const char* full_path, char* out, size_t capacity) {
  // FNV-1a over the path folded to one spelling: a mutex name may not hold a
  // backslash, and paths may be longer than a name may be.
  uint64_t hash = 1469598103934665603ull;
  for (const char* p = full_path ? full_path : ""; *p; p++) {
    // "C:/Books/A" and "c:\books\a" fold to the same bytes. The unsigned type keeps tolower's
    // argument in its valid range.
    unsigned char c = static_cast<unsigned char>(*p == '/' ? '\\' : *p);
    c = static_cast<unsigned char>(tolower(c));
    hash = (hash ^ c) * 1099511628211ull;
  }
  snprintf(out, capacity, "VeskAddressBook-%016llx", static_cast<unsigned long long>(hash));
}
