// The Setup dialog's rules that need no window.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ui/setup_rules.h"

// With the server off, every other control is disabled whatever the redirect box says. With it on,
// the redirect box chooses between the URL field and the file fields, so those two are never
// enabled together.
TEST(SetupRules, HttpPageEnablingFollowsTheTwoBoxes) {
  struct Case {
    bool www, redirect;
    bool headers, box, url, files;
  } cases[] = {
      {false, false, false, false, false, false},
      {false, true, false, false, false, false},  // redirect ticked but the server is off
      {true, false, true, true, false, true},
      {true, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    HttpEnabling e = setup_http_enabling(c.www, c.redirect);
    SCOPED_TRACE(std::to_string(c.www) + "/" + std::to_string(c.redirect));
    EXPECT_EQ(e.log_headers, c.headers);
    EXPECT_EQ(e.redirect_box, c.box);
    EXPECT_EQ(e.redirect_url, c.url);
    EXPECT_EQ(e.files, c.files);
  }
}

TEST(SetupRules, SecondsSpinMovesFifteenWithinItsRange) {
  // The step is 15 in the direction of delta, and the result is then clamped. That also pulls in
  // values that start outside the range: 9000 - 15 is still too large and gives 3600, and -20 + 15
  // is still negative and gives 0.
  struct Case {
    int value, delta, expected;
  } cases[] = {
      {60, 1, 75},     {60, -1, 45},    {50, 1, 65},      {10, -1, 0}, {0, -1, 0},
      {3590, 1, 3600}, {3600, 1, 3600}, {9000, -1, 3600}, {-20, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setup_spin_step(c.value, c.delta, 15, 0, 3600), c.expected) << c.value << " " << c.delta;
  }
  // Adding 15 to INT_MAX would overflow an int, so the limit has to be applied without first
  // forming that sum as an int.
  EXPECT_EQ(setup_spin_step(INT_MAX, 1, 15, 0, INT_MAX), INT_MAX);
}

TEST(SetupRules, BufferSpinMovesInMultiplesOf256) {
  // A value between multiples goes to the nearest one in the chosen direction: 1000 goes up to
  // 1024 or down to 768. A value already on a multiple moves a full 256. The top, 32767, is not a
  // multiple itself: up from 32512 would be 32768, which is cut to 32767, and down from there
  // returns to 32512.
  struct Case {
    int value, delta, expected;
  } cases[] = {
      {1000, 1, 1024},   {1000, -1, 768},   {1024, 1, 1280},    {1024, -1, 768}, {32767, -1, 32512},
      {32512, 1, 32767}, {32767, 1, 32767}, {256, -1, 256},     {300, -1, 256},  {100, 1, 256},
      {0, 1, 256},       {-5, 1, 256},      {40000, -1, 32767}, {255, 1, 256},
  };
  for (const Case& c : cases) EXPECT_EQ(setup_buffer_step(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

// Only the ends are enforced here. 1000 stays 1000, as a typed size need not be a multiple of 256
// the way a spin result is.
TEST(SetupRules, BufferFieldIsClampedWhenItLosesTheFocus) {
  struct Case {
    int value, expected;
  } cases[] = {{100, 256},     {0, 256},       {255, 256},     {256, 256},    {1000, 1000},
               {32766, 32766}, {32767, 32767}, {32768, 32767}, {99999, 32767}};
  for (const Case& c : cases) EXPECT_EQ(setup_buffer_clamp(c.value), c.expected) << c.value;
}

TEST(SetupRules, NumbersAreWholeAndWithinTheirRange) {
  // Spaces around the digits are accepted, but not a sign, a point or an inner space. 4294967356
  // is 2^32 + 60, so it would pass as 60 if the digits were gathered in 32 bits that wrap.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"60", true, 60},  {" 60 ", true, 60},        {"0", true, 0},           {"3600", true, 3600},
      {"007", true, 7},  {"3601", false, 0},        {"-5", false, 0},         {"+5", false, 0},
      {"12a", false, 0}, {"a12", false, 0},         {"", false, 0},           {"   ", false, 0},
      {"1 2", false, 0}, {"99999999999", false, 0}, {"4294967356", false, 0}, {"1.5", false, 0},
  };
  for (const Case& c : cases) {
    // -1 lies outside the accepted range, so it shows whether a refused text wrote to the output.
    int out = -1;
    EXPECT_EQ(setup_parse_number(c.text, 0, 3600, &out), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(out, c.ok ? c.value : -1) << "a refused number leaves the output alone: " << c.text;
  }
  int out = 0;
  EXPECT_FALSE(setup_parse_number(nullptr, 0, 10, &out));
  EXPECT_FALSE(setup_parse_number("0", 1, 10, &out)) << "the log limit starts at 1";
}

// More lenient than setup_parse_number: leading spaces and trailing text are accepted, and the
// second argument is the result when there is no leading number. A number too large for an int
// becomes INT_MAX.
TEST(SetupRules, SpinStartsFromTheFieldsLeadingNumber) {
  EXPECT_EQ(setup_spin_value("120", 0), 120);
  EXPECT_EQ(setup_spin_value(" 45 s", 0), 45);
  EXPECT_EQ(setup_spin_value("abc", 256), 256);
  EXPECT_EQ(setup_spin_value("", 1), 1);
  EXPECT_EQ(setup_spin_value("99999999999", 0), INT_MAX);
}

TEST(SetupRules, EmailAddressSplitsIntoNameAndAddress) {
  // The text is split at the opening bracket, and without one the whole of it is the address.
  // Quotes around the name are dropped and runs of spaces become one.
  struct Case {
    const char* email;
    const char* name;
    const char* address;
  } cases[] = {
      {"", "", ""},
      {"jo@example.org", "", "jo@example.org"},
      {"\"Jo Smith\"<jo@example.org>", "Jo Smith", "jo@example.org"},
      {"  Jo   Smith  <jo@example.org>", "Jo Smith", "jo@example.org"},
      {"Jo<jo@example.org", "Jo", "jo@example.org"},  // no closing bracket: the rest is the address
      {"<jo@example.org>", "", "jo@example.org"},
  };
  for (const Case& c : cases) {
    char name[65], address[65];
    setup_email_split(c.email, name, sizeof name, address, sizeof address);
    EXPECT_STREQ(name, c.name) << c.email;
    EXPECT_STREQ(address, c.address) << c.email;
  }
}

TEST(SetupRules, EmailPartsKeepAllSixtyFourCharacters) {
  std::string name(64, 'n'), address(64, 'a');
  // The longest joined text is 64 + 64 characters plus two quotes and two brackets, 132 in all, so
  // it fits with its NUL.
  char joined[134];
  setup_email_join(name.c_str(), address.c_str(), joined, sizeof joined);
  EXPECT_EQ(std::string(joined), "\"" + name + "\"<" + address + ">");
  char n[65], a[65];
  setup_email_split(joined, n, sizeof n, a, sizeof a);
  EXPECT_EQ(std::string(n), name);
  EXPECT_EQ(std::string(a), address);

  std::string longer(70, 'x');
  // A part that is too long is cut to the buffer, here 64 characters and the NUL.
  setup_email_split(longer.c_str(), n, sizeof n, a, sizeof a);
  EXPECT_EQ(std::string(a), std::string(64, 'x'));
}

TEST(SetupRules, EmailJoinQuotesTheNameOnlyWhenBothAreThere) {
  struct Case {
    const char* name;
    const char* address;
    const char* expected;
  } cases[] = {
      {"", "jo@example.org", "jo@example.org"},
      {"Jo Smith", "jo@example.org", "\"Jo Smith\"<jo@example.org>"},
      {"Jo Smith", "", "Jo Smith"},
      {" \"Jo\tSmith\" ", " jo@example.org ", "\"Jo Smith\"<jo@example.org>"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char out[134];
    setup_email_join(c.name, c.address, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.name << "|" << c.address;
  }
}

TEST(SetupRules, EmailPartsMustNotHoldAngleBrackets) {
  // Quotes are allowed because the join strips them, whereas an angle bracket would shift the
  // point where the address is split off.
  EXPECT_TRUE(setup_email_part_ok("Jo \"Bob\" Smith"));
  EXPECT_TRUE(setup_email_part_ok(""));
  EXPECT_FALSE(setup_email_part_ok("Jo <Smith"));
  EXPECT_FALSE(setup_email_part_ok("jo@example.org>"));
}

TEST(SetupRules, IncomingFolderEndsWithExactlyOneBackslash) {
  // Only the end of the path is changed, so the double backslash that opens a network path stays.
  // A forward slash also counts as an ending, and nothing is added after it. An empty or blank
  // entry stays empty instead of turning into a lone backslash.
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"C:\\TMP\\", "C:\\TMP\\"},
      {"C:\\TMP", "C:\\TMP\\"},
      {"C:\\TMP\\\\", "C:\\TMP\\"},
      {"C:\\TMP\\\\\\", "C:\\TMP\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\"},
      {"  D:\\in  ", "D:\\in\\"},
      {"", ""},
      {"   ", ""},
      {"C:/tmp/", "C:/tmp/"},
      {"C:/tmp/\\", "C:/tmp/"},
      {"\\\\server\\share", "\\\\server\\share\\"},
  };
  for (const Case& c : cases) {
    char out[261];
    EXPECT_TRUE(setup_folder_normalise(c.typed, out, sizeof out)) << c.typed;
    EXPECT_STREQ(out, c.stored) << '"' << c.typed << '"';
  }
  std::string full(260, 'f');
  char out[261];
  EXPECT_FALSE(setup_folder_normalise(full.c_str(), out, sizeof out)) << "no room for the backslash";
  // The length is the same, but the text now ends in a backslash, so nothing has to be added and
  // its 260 characters fit with the NUL.
  full[259] = '\\';
  EXPECT_TRUE(setup_folder_normalise(full.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), full);
}

TEST(SetupRules, ApplyKeepsTheBitsTheDialogDoesNotShow) {
  // The bits in shown are cleared from the old value, then the new ones are set. For 0x82 with
  // 0x7f shown, 0x80 is left, and adding 0x05 gives 0x85.
  struct Case {
    int old_value, shown, bits, expected;
  } cases[] = {
      {0x04, 0x09, 0x01, 0x05},      // ServerHttp: bare-file bit 0x04 stays, server on
      {0x0d, 0x09, 0x00, 0x04},      // server and redirect off, 0x04 kept
      {0x80 | 2, 0x7f, 0x05, 0x85},  // LogLevel: a bit above the known ones stays
      {0x21, 0x20, 0x00, 0x01},      // MailOpts
      {-1, 0x0f, 0x00, ~0x0f},
  };
  for (const Case& c : cases) EXPECT_EQ(setup_merge_bits(c.old_value, c.shown, c.bits), c.expected);
}

TEST(SetupRules, SmallTexts) {
  EXPECT_EQ(setup_percent_count("/x?d=%s&a=%s"), 2);
  EXPECT_EQ(setup_percent_count("/x?d=%s"), 1);
  // Counts the percent characters themselves, not complete %s placeholders.
  EXPECT_EQ(setup_percent_count("%%%"), 3);
  EXPECT_EQ(setup_percent_count(""), 0);

  EXPECT_STREQ(setup_dyndns_text(0), "Press to Enable");
  EXPECT_STREQ(setup_dyndns_text(1), "DNS ENABLED");
  EXPECT_STREQ(setup_dyndns_text(2), "DNS AUTOMATIC");
  // A state other than 1 or 2 gets the same text as 0.
  EXPECT_STREQ(setup_dyndns_text(7), "Press to Enable");

  char label[64];
  setup_hitcount_label(42, label, sizeof label);
  EXPECT_STREQ(label, "Reset Hitcount           42");
}
