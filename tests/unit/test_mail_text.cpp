// Composing a mail: addresses, subject, line splitting, quoted-printable,
// encoded words, the Date zone through daylight saving, the HELO name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mail/mail_text.h"
#include "platform/sock.h"

namespace {

// Runs with a local zone of the tz database, restoring the old one after.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    // The pointer from getenv may go stale once setenv runs, so the text is copied before TZ
    // changes. had_ keeps an unset TZ apart from an empty one.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // setenv changes only the environment; tzset makes the C library take up the new zone.
    tzset();
  }
  // TZ belongs to the whole process, so the Date test gives each LocalZone its own block: the old
  // zone is back before the next one is set.
  ~LocalZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// timegm reads the fields as UTC whatever TZ says, so the result is the same inside and outside a
// LocalZone.
time_t utc(int year, int month, int day, int hour, int minute) {
  struct tm t = {};
  // tm_year counts from 1900 and tm_mon from 0: January 2026 becomes 126 and 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

// The bar after each line makes empty lines visible: {"a", "", "b"} gives "a||b|", one empty line
// gives "|", and an empty list gives "".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "|";
  return out;
}

}  // namespace

TEST(MailText, BareAddressAndSingleRecipient) {
  // The two answers are independent: two bracketed addresses in a row yield the first as the bare
  // address, yet are not a single recipient. A comma inside quotes does not separate recipients.
  struct {
    const char* typed;
    const char* bare;  // nullptr: refused
    bool single;
  } cases[] = {
      {"bob@example.test", "bob@example.test", true},
      {"  bob@example.test  ", "bob@example.test", true},
      {"\"Bob Example\"<bob@example.test>", "bob@example.test", true},
      {"Bob <bob@example.test>", "bob@example.test", true},
      {"\"Doe, Bob\" <bob@example.test>", "bob@example.test", true},
      {"bob@[192.0.2.1]", "bob@[192.0.2.1]", true},
      {"bob@example.test, eve@example.test", nullptr, false},
      {"<bob@example.test>, <eve@example.test>", "bob@example.test", false},
      {"<bob@example.test", nullptr, false},
      {"bob smith@example.test", nullptr, false},
      {"<>", nullptr, false},
      {"", nullptr, false},
      {"bob@example.test>RCPT", nullptr, false},
  };
  for (const auto& c : cases) {
    char bare[300];
    EXPECT_EQ(mail_bare_address(c.typed, bare, sizeof bare), c.bare != nullptr) << c.typed;
    // The buffer is compared only after success; what a refusal leaves in it is not checked.
    if (c.bare) {
      EXPECT_STREQ(bare, c.bare) << c.typed;
    }
    EXPECT_EQ(mail_single_recipient(c.typed), c.single) << c.typed;
  }
}

TEST(MailText, SubjectIsTheGivenOneOrTheFirstLine) {
  EXPECT_EQ(mail_subject_of("Vesk Address Announcement", "body"), "Vesk Address Announcement");
  EXPECT_EQ(mail_subject_of("", "first\r\nsecond"), "first");
  EXPECT_EQ(mail_subject_of(nullptr, "only\nline"), "only");
  EXPECT_EQ(mail_subject_of(nullptr, ""), "");
  // A subject taken from the body is cut at 64 characters, while a given one may run up to
  // MAIL_SUBJECT_MAX.
  EXPECT_EQ(mail_subject_of(nullptr, std::string(100, 's').c_str()), std::string(64, 's'));
  EXPECT_EQ(mail_subject_of(std::string(5000, 'g').c_str(), "").size(), MAIL_SUBJECT_MAX);
}

TEST(MailText, LinesEndAtCrLfOrBothAndNoEmptyLastLine) {
  EXPECT_EQ(joined(mail_split_lines("a\r\nb\nc\rd")), "a|b|c|d|");
  EXPECT_EQ(joined(mail_split_lines("a\r\n")), "a|");
  // Empty text still gives one empty line, not an empty list.
  EXPECT_EQ(joined(mail_split_lines("")), "|");
  EXPECT_EQ(joined(mail_split_lines("a\r\n\r\nb")), "a||b|");
  // Only CR followed by LF is one line end. LF followed by CR is two, with an empty line between
  // them.
  EXPECT_EQ(joined(mail_split_lines("a\n\rb")), "a||b|");
  EXPECT_EQ(joined(mail_split_lines(".\r\n")), ".|");
}

TEST(MailText, EncodingOnlyFor8BitOrOverlongText) {
  // A mail line may hold 998 characters before its CR LF, so 998 stays plain and 999 needs
  // encoding.
  EXPECT_FALSE(mail_needs_encoding("plain", {"plain text", std::string(998, 'x')}));
  EXPECT_TRUE(mail_needs_encoding("plain", {std::string(999, 'x')}));
  EXPECT_TRUE(mail_needs_encoding("caf\xe9", {"plain"}));
  EXPECT_TRUE(mail_needs_encoding("plain", {"caf\xe9"}));
}

TEST(MailText, QuotedPrintableKeepsLinesShortAndEndsWhole) {
  // A wire line holds at most 76 characters, counting the "=" of a soft break: 80 letters split
  // into 75 plus "=", then 5. After 74 letters an "=E9" would reach 77, so the whole escape moves
  // to the next line. A blank or tab at the end is escaped because transport may strip it.
  struct {
    std::string line;
    std::string wire;
  } cases[] = {
      {"caf\xe9 = 3", "caf=E9 =3D 3|"},
      {"trailing blank ", "trailing blank=20|"},
      {"trailing tab\t", "trailing tab=09|"},
      {"", "|"},
      {".", ".|"},
      {std::string(80, 'a'), std::string(75, 'a') + "=|" + std::string(5, 'a') + "|"},
      {std::string(74, 'a') + "\xe9", std::string(74, 'a') + "=|=E9|"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(mail_quoted_printable(c.line)), c.wire) << c.line;
  for (const std::string& piece : mail_quoted_printable(std::string(2500, '\xe9'))) {
    EXPECT_LE(piece.size(), MAIL_QP_LINE);
  }
}

TEST(MailText, SubjectHeaderPlainOrEncodedWords) {
  EXPECT_EQ(joined(mail_subject_header("Hello")), "Subject: Hello|");
  EXPECT_EQ(joined(mail_subject_header("")), "Subject: |");
  EXPECT_EQ(joined(mail_subject_header("Gr\xfc\xdf Gott?")), "Subject: =?windows-1252?Q?Gr=FC=DF_Gott=3F?=|");
  // Each byte becomes three characters, 192 in all. An encoded word of 75 has 19 taken by its
  // frame, which leaves room for 18 bytes, so 64 bytes need several words.
  const std::vector<std::string> long_one = mail_subject_header(std::string(64, '\xe9'));
  ASSERT_GT(long_one.size(), 1u);
  for (size_t i = 0; i < long_one.size(); ++i) {
    const std::string& line = long_one[i];
    // rfind with position 0 tests only the start of the line. The leading space on later lines
    // marks them as a continuation of the header.
    EXPECT_EQ(line.rfind(i == 0 ? "Subject: =?" : " =?", 0), 0u) << line;
    // The limit of 75 applies to the encoded word alone, so the 9 characters of "Subject: " or the
    // one folding space are taken off.
    EXPECT_LE(line.size() - (i == 0 ? 9 : 1), 75u) << line;
  }
}

TEST(MailText, DateCarriesTheRealOffsetDaylightSavingIncluded) {
  {
    LocalZone zone("Europe/Berlin");
    EXPECT_EQ(mail_utc_offset_minutes(utc(2026, 1, 15, 12, 0)), 60);
    EXPECT_EQ(mail_utc_offset_minutes(utc(2026, 7, 15, 12, 0)), 120);
    // The time is passed in UTC and shifted by the offset: 12:00 plus 120 minutes is shown as
    // 14:00.
    EXPECT_EQ(mail_date_header(utc(2026, 7, 15, 12, 0), 120), "Date: Wed, 15 Jul 2026 14:00:00 +0200");
    // Around midnight of New Year the local date is a year ahead of UTC.
    EXPECT_EQ(mail_utc_offset_minutes(utc(2026, 12, 31, 23, 30)), 60);
  }
  {
    LocalZone zone("America/St_Johns");
    // A negative offset with a half hour checks sign and minutes: -210 is 3 h 30 min west, so
    // 12:00 becomes 08:30 and the zone "-0330".
    EXPECT_EQ(mail_utc_offset_minutes(utc(2026, 1, 15, 12, 0)), -210);
    EXPECT_EQ(mail_date_header(utc(2026, 1, 15, 12, 0), -210), "Date: Thu, 15 Jan 2026 08:30:00 -0330");
  }
  {
    LocalZone zone("UTC");
    EXPECT_EQ(mail_date_header(utc(2026, 1, 15, 12, 0), 0), "Date: Thu, 15 Jan 2026 12:00:00 +0000");
  }
}

TEST(MailText, MessageIdsAreUniqueAndCarryADomain) {
  // Both calls get the same sender, host and time, so the difference has to come from something
  // else.
  const std::string a = mail_message_id("ann@example.test", "pc7.example.test", 1700000000);
  const std::string b = mail_message_id("ann@example.test", "pc7.example.test", 1700000000);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("Message-ID: <", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 14), "@example.test>");
  // The domain is taken from the sender, else from the host name, else it is the fixed
  // "vesk.invalid".
  const std::string c = mail_message_id("", "pc7.example.test", 1700000000);
  EXPECT_EQ(c.substr(c.size() - 18), "@pc7.example.test>");
  const std::string d = mail_message_id("", nullptr, 1700000000);
  EXPECT_EQ(d.substr(d.size() - 14), "@vesk.invalid>");
}

TEST(MailText, DisplayNamesWith8BitCharactersBecomeEncodedWords) {
  // Plain ASCII stays exactly as typed. Otherwise the quotes and backslashes go, a space is put
  // before the bracket, and an inner quote or "=" is escaped as =22 or =3D.
  struct {
    const char* typed;
    const char* want;
  } cases[] = {
      {"\"Ann Example\"<ann@example.test>", "\"Ann Example\"<ann@example.test>"},
      {"ann@example.test", "ann@example.test"},
      {"\"J\xf6rg M\xfcller\"<joerg@example.test>", "=?windows-1252?Q?J=F6rg_M=FCller?= <joerg@example.test>"},
      {"J\xf6rg <joerg@example.test>", "=?windows-1252?Q?J=F6rg?= <joerg@example.test>"},
      {"\"a\\\"b=\xe9\"<x@example.test>", "=?windows-1252?Q?a=22b=3D=E9?= <x@example.test>"},
  };
  for (const auto& c : cases) EXPECT_EQ(mail_address_header(c.typed), c.want) << c.typed;
  // A long name is cut into words of at most 75 characters.
  const std::string long_name = "\"" + std::string(60, '\xe9') + "\"<x@example.test>";
  const std::string shown = mail_address_header(long_name.c_str());
  size_t words = 0;
  for (size_t at = 0; (at = shown.find("=?", at)) != std::string::npos; ++words) {
    // The frame "=?windows-1252?Q?" is 17 characters long. Searching from its start would find a
    // false end where its last "?" meets the "=" of the first escape.
    const size_t end = shown.find("?=", at + 17);
    EXPECT_LE(end + 2 - at, 75u);
    at = end + 2;
  }
  // Also proves that the loop above found words to measure.
  EXPECT_GT(words, 1u);
  EXPECT_EQ(shown.substr(shown.size() - 17), " <x@example.test>");
}

TEST(MailText, ValidDomainNames) {
  for (const char* name : {"pc7", "pc7.example.test", "a-b.example", "x1"})
    EXPECT_TRUE(mail_valid_domain(name)) << name;
  for (const char* name : {"", "my_pc", "-pc", "pc-", "pc..test", ".pc", "pc.", "my pc", "pc-.test"}) {
    EXPECT_FALSE(mail_valid_domain(name)) << name;
  }
  // A label between dots may have at most 63 characters.
  EXPECT_FALSE(mail_valid_domain(std::string(64, 'a').c_str()));
  EXPECT_TRUE(mail_valid_domain(std::string(63, 'a').c_str()));
}

TEST(MailText, HeloNamesTheMachineByItsDomainNameOrAnAddressLiteral) {
  uint32_t own = 0;
  ASSERT_TRUE(sock_parse_dotted("192.0.2.1", &own));
  // "pc7" passes as a domain name in the test above, but without a dot HELO uses the address
  // instead. An own address of 0 falls back to 127.0.0.1.
  struct {
    const char* host;
    uint32_t own;
    const char* want;
  } cases[] = {
      {"pc7.example.test", own, "pc7.example.test"},
      {"pc7", own, "[192.0.2.1]"},
      {"MY_PC", own, "[192.0.2.1]"},
      {"my pc", 0, "[127.0.0.1]"},
      {"", own, "[192.0.2.1]"},
  };
  for (const auto& c : cases) {
    char name[300];
    mail_helo_name(c.host, c.own, name, sizeof name);
    EXPECT_STREQ(name, c.want) << c.host;
  }
}
