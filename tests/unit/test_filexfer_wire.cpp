// The lines of a file call as each side reads them, and the display arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "filexfer/xfer_wire.h"

namespace {

// Tests the functions that read and write the lines of a file call, and the arithmetic behind the
// progress display, with plain values and no connection. The reading tests pair good lines with
// near misses, because a line that is almost right must not be taken for a request. A number too
// large for a request is held at 2147483647 and not wrapped. The number is compared only for
// recognised lines, as it has no meaning for the others.
TEST(FilexferWire, ReceiverLinesAreRecognisedLikeTheirScanPatterns) {
  struct Case {
    const char* line;
    XferRequestKind kind;
    long number;
  } cases[] = {
      {"Veskf: send file 3 now.\r\n", XFER_FILE_REQUEST, 3},
      {"Veskf: send file 0 now.\r\n", XFER_FILE_REQUEST, 0},
      {"Veskf: send file 12", XFER_FILE_REQUEST, 12},  // the literal part up to the number decides
      {"Veskf: send file -4 now.\r\n", XFER_FILE_REQUEST, -4},
      {"Veskf: send file 99999999999999 now.\r\n", XFER_FILE_REQUEST, 2147483647},
      {"Veskf: will take 7 files.\r\n", XFER_SELECTION, 7},
      {"Veskf: will take 0 files.\r\n", XFER_SELECTION, 0},
      {"Veskf: send file x now.\r\n", XFER_OTHER, 0},
      {"Veskf: send file  now.\r\n", XFER_OTHER, 0},
      {"veskf: send file 3 now.\r\n", XFER_OTHER, 0},
      {"Veskf: file received OK.\r\n", XFER_OTHER, 0},
      {"", XFER_OTHER, 0},
  };
  for (const Case& c : cases) {
    long number = 0;
    EXPECT_EQ(xfer_request_kind(c.line, &number), c.kind) << c.line;
    if (c.kind != XFER_OTHER) {
      EXPECT_EQ(number, c.number) << c.line;
    }
  }
}

// The largest 32-bit value is accepted, and one more is refused instead of wrapping to 0. "0 05"
// fails because the blank before the count is missing.
TEST(FilexferWire, CountLineNeedsItsPrefixAndACountAboveZero) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t count;
  } cases[] = {
      {"0 0 1", true, 1},  {"0 0 4294967295", true, 4294967295u},
      {"0 0 0", false, 0}, {"0 0 4294967296", false, 0},
      {"0 0 ", false, 0},  {"0 0 x", false, 0},
      {"1 0 5", false, 0}, {"0 05", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a count that was never written is noticed.
    uint32_t count = 99;
    EXPECT_EQ(xfer_parse_count(c.line, &count), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(count, c.count);
    }
  }
}

TEST(FilexferWire, EntryLineKeepsEverythingAfterTheSecondBlankAsThePath) {
  uint32_t number = 0, size = 0;
  const char* path = nullptr;
  ASSERT_TRUE(xfer_parse_entry("12 4096 C:\\my docs\\a b.txt", &number, &size, &path));
  EXPECT_EQ(number, 12u);
  EXPECT_EQ(size, 4096u);
  EXPECT_STREQ(path, "C:\\my docs\\a b.txt");
  // Exactly one blank separates the size from the path; the second one here already belongs to the
  // name.
  ASSERT_TRUE(xfer_parse_entry("1 0  lead", &number, &size, &path));
  EXPECT_STREQ(path, " lead");

  const char* bad[] = {"1 4096",    "1 4096 ",    "1 -5 C:\\a", "-1 5 C:\\a", "1 4294967296 C:\\a",
                       "x 5 C:\\a", "1  5 C:\\a", "",           "15C:\\a"};
  // A path must be present, so "1 4096 " fails, and a doubled blank before the size is refused as
  // well.
  for (const char* line : bad) EXPECT_FALSE(xfer_parse_entry(line, &number, &size, &path)) << line;
}

TEST(FilexferWire, SenderLinesHaveTheirExactShape) {
  char line[128];
  xfer_format_count(line, sizeof line, 3);
  EXPECT_STREQ(line, "0 0 3\r\n");
  // The largest size and a path with a blank go out unchanged, in the form xfer_parse_entry reads.
  xfer_format_entry(line, sizeof line, 2, 4294967295u, "C:\\a b");
  EXPECT_STREQ(line, "2 4294967295 C:\\a b\r\n");
  xfer_format_selection(line, sizeof line, 5);
  EXPECT_STREQ(line, "Veskf: will take 5 files.\r\n");
  xfer_format_file_request(line, sizeof line, 9);
  EXPECT_STREQ(line, "Veskf: send file 9 now.\r\n");
}

// The percentage is what is still to come, so it falls from 100 to 0, and an empty file gives 100
// without a division by zero.
TEST(FilexferWire, ProgressAndRatesRoundWithoutOverflow) {
  EXPECT_EQ(xfer_percent_done(0, 0), 100u);
  EXPECT_EQ(xfer_percent_done(100, 100), 0u);
  EXPECT_EQ(xfer_percent_done(1, 3), 67u);  // 100 - round(33.3)
  // 4000000000 of 4294967295 is 93.1 percent, which leaves 100 - 93 = 7. Multiplying by 100 first
  // would not fit in 32 bits.
  EXPECT_EQ(xfer_percent_done(4000000000u, 4294967295u), 7u);
  EXPECT_EQ(xfer_rate(1000, 0), 1000000u);  // 0 ms counts as 1
  EXPECT_EQ(xfer_rate(4294967295u, 1000), 4294967295u);
  // 3 bytes in 2000 ms are 3 * 1000 / 2000 = 1.5 a second.
  EXPECT_EQ(xfer_rate(3, 2000), 2u);  // 1.5 rounds up
  // 600 bytes are left, which takes 6 seconds at 100 a second.
  EXPECT_EQ(xfer_seconds_left(1000, 400, 100), 6u);
  EXPECT_EQ(xfer_seconds_left(1000, 400, 0), 0u);  // no rate: nothing to say
  EXPECT_EQ(xfer_seconds_left(1000, 1000, 5), 0u);
}

}  // namespace
