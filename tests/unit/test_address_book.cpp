// The address book without windows: splitting and joining entries, reading
// hand-written files, the order and the case duplicates, the bytes written
// back, and the lock's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text_utils.h"
#include "tests/unit/core_temp_folder.h"
#include "ui/address_book.h"

namespace {

// The arguments go in the order an entry is written in, login, host, port, name, mail, and an
// empty string stands for a part the entry does not have.
AddressFields fields(const char* login, const char* host, const char* port, const char* name, const char* mail) {
  AddressFields f;
  f.login = login;
  f.host = host;
  f.port = port;
  f.name = name;
  f.mail = mail;
  return f;
}

// Compares member by member with non-fatal checks, so one bad split reports each field that went
// astray; the text passed as where tells which table row it was.
void expect_fields(const AddressFields& got, const AddressFields& want, const std::string& where) {
  EXPECT_EQ(got.login, want.login) << where;
  EXPECT_EQ(got.host, want.host) << where;
  EXPECT_EQ(got.port, want.port) << where;
  EXPECT_EQ(got.name, want.name) << where;
  EXPECT_EQ(got.mail, want.mail) << where;
}

// With all five parts filled the two functions undo each other. Entries with gaps need not survive
// the round trip, as the split table below shows for a login without a host.
TEST(AddressEntry, JoinsTheFiveFieldsAndSplitsThemBack) {
  const AddressFields all = fields("bob", "pc7", "2000", "Bob Roe", "bob@mailhost");
  const std::string entry = address_text_from_fields(all);
  EXPECT_EQ(entry, "bob@pc7:2000+\"Bob Roe\"<bob@mailhost>");
  expect_fields(address_fields_from_text(entry.c_str()), all, entry);
}

// The last row holds the cleaning rules: blanks and quotes around a field go, a run of tabs inside
// a name becomes one space, and a single blank inside the port stays, so " 20 00 " gives "20 00".
// Mail without a name gets no angle brackets.
TEST(AddressEntry, JoinRules) {
  struct Case {
    AddressFields in;
    const char* entry;
  } cases[] = {
      {fields("", "pc7", "", "", ""), "pc7"},
      {fields("bob", "pc7", "", "", ""), "bob@pc7"},
      {fields("", "pc7", "2000", "", ""), "pc7:2000"},
      {fields("", "", "2000", "", ""), ""},             // a port alone is dropped
      {fields("bob", "", "2000", "", ""), "bob:2000"},  // a login alone stands for the host
      {fields("", "", "", "", "bob@mailhost"), "+bob@mailhost"},
      {fields("", "pc7", "", "Bob", ""), "pc7+Bob"},  // a name without address
      {fields("  bob\t", " \"pc7\" ", " 20 00 ", "Bob\t\tRoe", " bob@m "), "bob@pc7:20 00+\"Bob Roe\"<bob@m>"},
  };
  for (const Case& c : cases) EXPECT_EQ(address_text_from_fields(c.in), c.entry);
}

// The part after "+" has to be cut off first, or the "@" and ":" in "+a:b@c" would be taken for
// login and port marks. Before the plus, the first "@" ends the login and the first ":" after it
// starts the port, so "a@b@c:1:2" gives "a", "b@c" and "1:2".
TEST(AddressEntry, SplitRules) {
  struct Case {
    const char* entry;
    AddressFields out;
  } cases[] = {
      {"pc7", fields("", "pc7", "", "", "")},
      {"bob@pc7:2000", fields("bob", "pc7", "2000", "", "")},
      {"bob:2000", fields("", "bob", "2000", "", "")},  // the login comes back as the host
      {"pc7+Bob", fields("", "pc7", "", "", "Bob")},    // a name comes back as the address
      {"10.0.0.7+\"Pat Poe\" <pat@x>", fields("", "10.0.0.7", "", "Pat Poe", "pat@x")},
      {"pc7+Pat<pat@x", fields("", "pc7", "", "Pat", "pat@x")},  // no closing bracket
      {"+a:b@c", fields("", "", "", "", "a:b@c")},               // everything after "+" is mail
      {"a@b@c:1:2", fields("a", "b@c", "1:2", "", "")},
      {"", fields("", "", "", "", "")},
  };
  for (const Case& c : cases) expect_fields(address_fields_from_text(c.entry), c.out, c.entry);
}

// Both sides of the limit are checked: 64 characters stay whole, and of 65 only the final X is
// lost.
TEST(AddressEntry, KeepsTheSixtyFourthCharacterOfAFullField) {
  const std::string full(64, 'h');
  EXPECT_EQ(address_text_from_fields(fields("", full.c_str(), "", "", "")), full);
  const std::string longer = full + "X";
  EXPECT_EQ(address_text_from_fields(fields("", longer.c_str(), "", "", "")), full);
}

TEST(AddressEntry, NeverLongerThanAnEntry) {
  const std::string f(64, 'a');
  const std::string entry = address_text_from_fields(fields(f.c_str(), f.c_str(), f.c_str(), f.c_str(), f.c_str()));
  // Five fields of 64 make 320 characters before any separator is added, so the joined text has to
  // be cut to 279.
  EXPECT_EQ(entry.size(), 279u);
  const std::string text = std::string(400, 'x');
  // Text without separators is all host. Splitting limits it to the length of a whole entry, 279,
  // and not to the 64 that joining allows a field.
  EXPECT_EQ(address_fields_from_text(text.c_str()).host.size(), 279u);
}

TEST(AddressBookFile, ReadsEveryLineEndAndSkipsEmptyLines) {
  const char data[] = "pc1\r\npc2\npc3\rpc4\r\n\r\n\npc5";
  // The size leaves out the literal's own NUL. A lone CR ends a line just as LF and CRLF do, and
  // "pc5" counts although no line end follows it.
  const std::vector<std::string> got = address_book_parse(data, sizeof data - 1);
  EXPECT_EQ(got, (std::vector<std::string>{"pc1", "pc2", "pc3", "pc4", "pc5"}));
}

// The reader both windows list the book with: the file's lines as parsed;
// a book that cannot be opened reads as nothing and leaves the list alone.
TEST(AddressBookFile, ReadsTheFileAsParsed) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  // The long line must give one entry of 557 characters. A reader that carried the other 543 over
  // would list them as an extra entry.
  const std::string bytes = "pc1\r\n\r\n" + std::string(1100, 'x') + "\npc2";
  TempFolder::write("book.vea", bytes);
  // The old element shows that a successful read replaces the list and does not append to it.
  std::vector<std::string> entries{"kept"};
  ASSERT_TRUE(address_book_read("book.vea", &entries));
  EXPECT_EQ(entries, address_book_parse(bytes.data(), bytes.size()));
  EXPECT_EQ(entries, (std::vector<std::string>{"pc1", std::string(557, 'x'), "pc2"}));

  std::vector<std::string> untouched{"kept"};
  EXPECT_FALSE(address_book_read("missing.vea", &untouched));
  EXPECT_EQ(untouched, std::vector<std::string>{"kept"});
}

TEST(AddressBookFile, CutsLongLinesAndStopsAtNul) {
  std::string data = std::string(600, 'a') + "\r\nb";
  // Added as a single character, since a NUL inside a literal would end the text appended. It
  // hides only the rest of its own line: "hidden" is lost, but "c" on the next line is still read.
  data += '\0';
  data += "hidden\nc";
  const std::vector<std::string> got = address_book_parse(data.data(), data.size());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::string(557, 'a'));
  EXPECT_EQ(got[1], "b");
  EXPECT_EQ(got[2], "c");
}

TEST(AddressBookFile, SortsWithoutCaseAndKeepsTheFirstOfCaseDuplicates) {
  std::vector<std::string> entries = {"zed", "Bob@pc", "alice", "bob@PC", "Carol", "ALICE"};
  // Of entries that differ only in case, the one earlier in the input must stay, so "Bob@pc" wins
  // over "bob@PC" and "alice" over "ALICE".
  address_book_sort_unique(&entries, text_compare_nocase);
  EXPECT_EQ(entries, (std::vector<std::string>{"alice", "Bob@pc", "Carol", "zed"}));
}

TEST(AddressBookFile, WritesEachEntryCutWithCrLf) {
  const std::string long_entry(300, 'q');
  const std::string bytes = address_book_format({"a", long_entry, "b"});
  EXPECT_EQ(bytes, "a\r\n" + std::string(279, 'q') + "\r\nb\r\n");
  // Entries are written with at most 279 characters and read with up to 557, so what was written
  // comes back uncut.
  EXPECT_EQ(address_book_parse(bytes.data(), bytes.size()),
            (std::vector<std::string>{"a", std::string(279, 'q'), "b"}));
}

TEST(AddressBookLock, OneNameForEverySpellingOfAPath) {
  char a[64], b[64], c[64];
  address_lock_name("C:\\TMP\\Vesk.vea", a, sizeof a);
  address_lock_name("c:/tmp/VESK.VEA", b, sizeof b);
  address_lock_name("C:\\TMP\\Other.vea", c, sizeof c);
  // Case and the direction of the slashes must not matter: two spellings with different names
  // would take separate locks on one book.
  EXPECT_STREQ(a, b);
  EXPECT_STRNE(a, c);
  EXPECT_EQ(strchr(a, '\\'), nullptr);  // a mutex name may not hold one
  // The prefix is 16 characters long, so the comparison covers it to the hyphen and leaves the
  // part made from the path open.
  EXPECT_EQ(strncmp(a, "VeskAddressBook-", 16), 0);
}

}  // namespace
