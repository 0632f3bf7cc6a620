/*
 * Checks text helpers for date header lines, tidying, file selections, caseless comparison,
 * calendar names and Base64. The date tests use a fixed moment where they can, and bracket the
 * call with clock readings or compare only the zone where the helper reads the current time. Tests
 * that depend on the local zone change TZ for the whole process, so a guard object restores it
 * when its scope ends. Lists from the file selection helper are heap blocks that each test frees
 * after reading them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/text_utils.h"
#include "platform/sys.h"

namespace {
// Sets TZ for one test and puts the old value back afterwards.
class ZoneGuard {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid once the variable changes.
  explicit ZoneGuard(const char* zone) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // Makes the C library read the new TZ; without it the zone data could remain that of the old
    // value.
    tzset();
  }
  // An unset TZ means the system's default zone while an empty one does not, so the two are
  // restored differently.
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

constexpr time_t kMoment = 1709294706;  // Fri, 01 Mar 2024 12:05:06 UTC
}  // namespace

TEST(DateLine, UtcEndsInGmt) {
  char line[64];
  size_t n = date_line_at(line, sizeof line, kMoment, 1, 0);
  EXPECT_STREQ(line, "Date: Fri, 01 Mar 2024 12:05:06 GMT");
  EXPECT_EQ(n, strlen(line));
}

// `west` counts seconds west of Greenwich, the sign POSIX uses in TZ. "CET-1" lies one hour east,
// so its offset is -3600: 12:05:06 UTC becomes 13:05:06 and the printed zone flips the sign to
// +0100.
TEST(DateLine, LocalTimeCarriesTheStandardZone) {
  struct Case {
    const char* tz;
    long west;
    const char* expected;
  } cases[] = {
      {"CET-1", -3600, "Date: Fri, 01 Mar 2024 13:05:06 +0100"},
      {"EST5", 18000, "Date: Fri, 01 Mar 2024 07:05:06 -0500"},
      {"IST-5:30", -19800, "Date: Fri, 01 Mar 2024 17:35:06 +0530"},
      {"UTC0", 0, "Date: Fri, 01 Mar 2024 12:05:06"},  // a UTC machine gets no zone
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.tz);
    EXPECT_EQ(sys_standard_offset(), c.west) << c.tz;
    char line[64];
    date_line_at(line, sizeof line, kMoment, 0, sys_standard_offset());
    EXPECT_STREQ(line, c.expected) << c.tz;
  }
}

// This zone has summer time from March to October. date_line uses the current time, so only the
// zone at the end is compared, and it must be +0100 in any season.
TEST(DateLine, DaylightSavingIsNotApplied) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(sys_standard_offset(), -3600);
  char line[64];
  date_line(line, sizeof line, 0, 0);
  EXPECT_STREQ(line + strlen(line) - 6, " +0100");
}

TEST(DateLine, TooSmallBuffers) {
  ZoneGuard zone("CET-1");
  char line[64];
  const size_t full = strlen("Date: Fri, 01 Mar 2024 13:05:06");  // 31
  // Room for the time but not the zone: the zone is left out.
  EXPECT_EQ(date_line_at(line, full + 6, kMoment, 0, -3600), full);
  EXPECT_STREQ(line, "Date: Fri, 01 Mar 2024 13:05:06");
  // The zone takes six characters with its space, so 31 + 6 + 1 for the NUL is the smallest size
  // that holds it; one byte less drops the zone whole.
  EXPECT_EQ(date_line_at(line, full + 7, kMoment, 0, -3600), full + 6);
  // No room for the time itself: nothing.
  EXPECT_EQ(date_line_at(line, full, kMoment, 0, -3600), 0u);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(date_line_at(line, 20, kMoment, 1, 0), 0u);
  EXPECT_EQ(date_line(line, 0, 1, 0), 0u);
}

// The offset of 400 days, 3 hours and 17 seconds shifts the date as well as the hour and the
// second, so a part left unmoved would show.
TEST(DateLine, OffsetMovesTheTime) {
  const long offset = 86400L * 400 + 3 * 3600 + 17;
  time_t before = time(nullptr);
  char line[64];
  date_line(line, sizeof line, 1, offset);
  time_t after = time(nullptr);
  bool matched = false;
  // The clock may tick during the call, so the line may match any second between the two readings.
  for (time_t t = before; t <= after; t++) {
    char expect[64];
    date_line_at(expect, sizeof expect, t + offset, 1, 0);
    matched = matched || std::string(expect) == line;
  }
  EXPECT_TRUE(matched) << line;
}

// Runs of blanks shrink to one space and blanks just inside the outer quotes go too. A quote
// within the text stays, yet a closing quote is dropped even without an opening one.
TEST(TidyText, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\t\"John  \tSmith\"  ", "John Smith"},
      {"  \" quoted \"  ", "quoted"},
      {"in\"side  stays\"", "in\"side stays"},
      {"plain", "plain"},
      {"   ", ""},
      {"\"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char text[64];
    // tidy_text edits its argument in place, so each case is copied out of its read-only literal
    // first.
    snprintf(text, sizeof text, "%s", c.in);
    tidy_text(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

namespace {
// Walks a list of NUL-terminated strings up to the empty string that ends it, and marks the end of
// each entry with "|".
std::string list_of(const char* list) {
  std::string out;
  for (const char* p = list; *p; p += strlen(p) + 1) out += std::string(p) + "|";
  return out;
}
}  // namespace

TEST(ExpandFileSelection, FolderAndNamesBecomeFullPaths) {
  // The written \0 ends the last name and the literal's own NUL ends the list. The first entry is
  // the folder, the rest are names within it.
  const char selection[] = "C:\\docs\0a.txt\0b c.txt\0";
  char* list = expand_file_selection(selection);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_of(list), "C:\\docs\\a.txt|C:\\docs\\b c.txt|");
  free(list);
}

TEST(ExpandFileSelection, DriveRootGetsNoSecondBackslash) {
  const char selection[] = "C:\\\0a.txt\0b.txt\0";
  char* list = expand_file_selection(selection);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_of(list), "C:\\a.txt|C:\\b.txt|");
  free(list);
}

TEST(ExpandFileSelection, SinglePathIsAOneEntryList) {
  const char selection[] = "C:\\docs\\only.txt\0";
  char* list = expand_file_selection(selection);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list, "C:\\docs\\only.txt");
  // A second NUL must follow even a single path, or a reader walking the list would run past its
  // end.
  EXPECT_EQ(list[strlen(list) + 1], '\0');
  free(list);
}

TEST(TextNocase, CompareEqualAndPrefix) {
  struct Case {
    const char* a;
    const char* b;
    int order;        // sign of text_compare_nocase(a, b)
    bool a_starts_b;  // text_starts_nocase(a, b)
  };
  // "@" and "`" differ by 32, just as "A" and "a" do, so folding by that bit alone would wrongly
  // make them equal. "a" before "B" needs folding, since as plain bytes 97 comes after 66.
  const Case cases[] = {
      {"", "", 0, true},
      {"abc", "", 1, true},
      {"", "abc", -1, false},
      {"Vesk", "vESK", 0, true},
      {"GET /x", "get ", 1, true},
      {"PIPELINING\r\n", "PIPELINING", 1, true},
      {"pipe", "PIPELINING", -1, false},  // a text shorter than the prefix
      {".VES", ".vesk", -1, false},
      {"a", "B", -1, false},  // letters order as letters, not by their case
      {"Z", "a", 1, false},
      {"@", "`", -1, false},  // beside the letters: no folding
      {"[", "{", -1, false},
      {"\xc4", "\xe4", -1, false},  // bytes above ASCII compare as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int order = text_compare_nocase(c.a, c.b);
    // Only the sign of the result is compared; its size is not part of the rule.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    // Swapping the arguments must give a negative result exactly when the first order was
    // positive, so equal texts may not come out negative either way.
    EXPECT_EQ(text_compare_nocase(c.b, c.a) < 0, c.order > 0);
    EXPECT_EQ(text_equal_nocase(c.a, c.b), c.order == 0);
    EXPECT_EQ(text_starts_nocase(c.a, c.b), c.a_starts_b);
  }
}

// Months wrap at 12 and days at 7: 12 gives Jan and, as 12 - 7 = 5, Fri. -1 must give the last
// name, although the % operator in C++ would leave it negative.
TEST(TextNames, MonthsAndDaysWrapRound) {
  const struct {
    int value;
    const char* month;
    const char* day;
  } cases[] = {
      {0, "Jan", "Sun"},  {1, "Feb", "Mon"},  {6, "Jul", "Sat"},  {7, "Aug", "Sun"},
      {11, "Dec", "Thu"}, {12, "Jan", "Fri"}, {-1, "Dec", "Sat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_STREQ(text_month_name(c.value), c.month);
    EXPECT_STREQ(text_day_name(c.value), c.day);
  }
}

TEST(TextBase64, EncodesTheRfc4648Vectors) {
  struct Row {
    const char* data;
    size_t length;
    const char* encoded;
  } rows[] = {
      {"", 0, ""},
      {"f", 1, "Zg=="},
      {"fo", 2, "Zm8="},
      {"foo", 3, "Zm9v"},
      {"foob", 4, "Zm9vYg=="},
      {"fooba", 5, "Zm9vYmE="},
      {"foobar", 6, "Zm9vYmFy"},
      {"\0\0\0", 3, "AAAA"},                  // NUL bytes are data, not an end
      {"\xfb\xff\xbf", 3, "+/+/"},            // the two last letters of the alphabet
      {"\x00user\x00pw", 8, "AHVzZXIAcHc="},  // an AUTH PLAIN token
  };
  for (const Row& row : rows) {
    char out[32];
    // The length is passed separately because some rows contain NUL bytes, where strlen would stop
    // early.
    const size_t n = text_base64(reinterpret_cast<const unsigned char*>(row.data), row.length, out, sizeof out);
    EXPECT_STREQ(out, row.encoded) << row.length;
    EXPECT_EQ(n, strlen(row.encoded));
  }
}

TEST(TextBase64, RefusesAnOutputWithoutRoomForTheNul) {
  const unsigned char foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  // The old text fills the array, so the empty string after the refusal shows that the output was
  // cleared.
  char out[9] = "leftover";
  EXPECT_EQ(text_base64(foobar, sizeof foobar, out, 8), 0u);  // eight letters and no NUL
  EXPECT_STREQ(out, "");
  EXPECT_EQ(text_base64(foobar, sizeof foobar, out, 9), 8u);
  EXPECT_STREQ(out, "Zm9vYmFy");
  // With size 0 there is no room even for a NUL, so only the return value is checked.
  EXPECT_EQ(text_base64(foobar, sizeof foobar, out, 0), 0u);
}
