// The lines capable copies add: what parses, what is refused (a size that
// does not parse, an offset that overflows, a digest line that is too long or
// not hex), and the partial file's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filexfer/xfer_resume.h"

// Each line goes through the parser, and an accepted one is formatted again from the parsed values
// and must give the same text back. The reader takes the entry without its line end while the
// writer adds "\r\n", which is why the comparison appends it. The path is the rest of the line, so
// it may hold spaces, as "C:\a b\c.txt" does.
TEST(XferResume, EntryLinesCarry64BitSizesAndTimes) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t number;
    uint64_t size;
    uint64_t modified;
    const char* path;
  } cases[] = {
      {"1 5 1700000000 C:\\a b\\c.txt", true, 1, 5, 1700000000, "C:\\a b\\c.txt"},
      {"2 5368709120 0 D:\\big.iso", true, 2, 5368709120ull, 0, "D:\\big.iso"},
      {"3 18446744073709551615 1 x", true, 3, UINT64_MAX, 1, "x"},
      {"3 18446744073709551616 1 x", false, 0, 0, 0, nullptr},  // one past 64 bits
      {"4 -5 1 x", false, 0, 0, 0, nullptr},
      {"4 5 1700000000", false, 0, 0, 0, nullptr},   // no path
      {"4 5 1700000000 ", false, 0, 0, 0, nullptr},  // an empty path
      {"4 5 x path", false, 0, 0, 0, nullptr},       // a time that is no number
      {"4 5 path", false, 0, 0, 0, nullptr},         // today's line: no time
      {"4294967296 5 1 x", false, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    uint32_t number = 0;
    uint64_t size = 0, modified = 0;
    const char* path = nullptr;
    ASSERT_EQ(xfer_parse_entry_resume(c.line, &number, &size, &modified, &path), c.ok) << c.line;
    // For a refused line the test stops here, so it promises nothing about what the outputs hold
    // after a failure.
    if (!c.ok) continue;
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(modified, c.modified);
    EXPECT_STREQ(path, c.path);
    char back[256];
    xfer_format_entry_resume(back, sizeof back, number, size, modified, path);
    EXPECT_EQ(std::string(back), std::string(c.line) + "\r\n");
  }
}

// Unlike an entry, a request is parsed together with its line end, and the whole text must match:
// a doubled space, a bare "\n", a missing number or text after the line end is enough to refuse
// it.
TEST(XferResume, RequestFromAnOffsetIsExact) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t number;
    uint64_t offset;
  } cases[] = {
      {"Veskf: send file 7 from 0 now.\r\n", true, 7, 0},
      {"Veskf: send file 1 from 4294967296 now.\r\n", true, 1, 4294967296ull},
      {"Veskf: send file 7 now.\r\n", false, 0, 0},  // today's request: handled by the older reader
      {"Veskf: send file 7 from 99999999999999999999 now.\r\n", false, 0, 0},
      {"Veskf: send file 7 from -1 now.\r\n", false, 0, 0},
      {"Veskf: send file 7 from 12 now.\r\nmore", false, 0, 0},
      {"Veskf: send file 7 from 12 now.\n", false, 0, 0},
      {"Veskf: send file  7 from 12 now.\r\n", false, 0, 0},
      {"Veskf: send file 7 from  now.\r\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t number = 0;
    uint64_t offset = 0;
    ASSERT_EQ(xfer_parse_request_from(c.line, &number, &offset), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(offset, c.offset);
    char back[96];
    xfer_format_request_from(back, sizeof back, number, offset);
    // The writer's output already contains "\r\n", so it is compared with the case as it stands.
    EXPECT_STREQ(back, c.line);
  }
}

TEST(XferResume, DigestLinesAreSixtyFourLowerHexDigits) {
  uint8_t digest[SHA256_BYTES];
  // The values wrap at 256: byte 2 is 74 (4a) and byte 7 is 259 - 256 = 3 (03). The digits thus
  // include letters and leading zeros, and since 37 is odd no two bytes are equal, so a lost or
  // swapped byte shows.
  for (int i = 0; i < SHA256_BYTES; ++i) digest[i] = static_cast<uint8_t>(i * 37);
  char line[XFER_DIGEST_LINE_MAX + 1];
  const int n = xfer_format_digest(line, sizeof line, digest);
  ASSERT_GT(n, 0);
  ASSERT_LE(n, XFER_DIGEST_LINE_MAX);
  uint8_t back[SHA256_BYTES] = {};
  ASSERT_TRUE(xfer_parse_digest(line, back));
  EXPECT_EQ(memcmp(back, digest, SHA256_BYTES), 0);
  const std::string good(line);
  // "Veskf: sha256 " is 14 characters long, so the digits start at index 14. The refused lines
  // reuse these real digits, which leaves a single defect in each of the first four.
  const std::string hex = good.substr(14, 64);
  const std::string refused[] = {
      "Veskf: sha256 " + hex.substr(0, 63) + "\r\n",   // one digit short
      "Veskf: sha256 " + hex + "0\r\n",                // one too many
      "Veskf: sha256 " + hex.substr(0, 63) + "G\r\n",  // not hex
      "Veskf: sha256 " + hex.substr(0, 63) + "A\r\n",  // upper case
      "Veskf: sha1 " + hex + "\r\n",
      "Veskf: sha256 \r\n",
      ".\r\n",
  };
  for (const std::string& r : refused) EXPECT_FALSE(xfer_parse_digest(r.c_str(), back)) << r;
  // The line end is optional for this parser, so a caller may pass a line it has already trimmed.
  EXPECT_TRUE(xfer_parse_digest(("Veskf: sha256 " + hex).c_str(), back)) << "line end stripped";
}

// The name is worked out from path, size and time alone. That lets a later call find the partial
// file without any stored record, and keeps bytes of a changed file from being continued.
TEST(XferResume, PartialNamesSayWhatTheyAreAndChangeWithTheFile) {
  char a[XFER_PARTIAL_NAME_SIZE], b[XFER_PARTIAL_NAME_SIZE], c[XFER_PARTIAL_NAME_SIZE], d[XFER_PARTIAL_NAME_SIZE];
  ASSERT_TRUE(xfer_partial_name("C:\\docs\\..\\x.bin", 100, 1700000000, a));
  ASSERT_TRUE(xfer_partial_name("C:\\docs\\..\\x.bin", 101, 1700000000, b));
  ASSERT_TRUE(xfer_partial_name("C:\\docs\\..\\x.bin", 100, 1700000001, c));
  ASSERT_TRUE(xfer_partial_name("C:\\docs\\..\\x.bin", 100, 1700000000, d));
  EXPECT_STREQ(a, d) << "the same file finds its partial file again";
  EXPECT_STRNE(a, b) << "a new size starts over";
  EXPECT_STRNE(a, c) << "a new time starts over";
  EXPECT_EQ(strncmp(a, ".vesk-partial-", 14), 0);
  EXPECT_EQ(strlen(a), XFER_PARTIAL_NAME_SIZE - 1);
  EXPECT_EQ(strpbrk(a, "\\/:.*?"), a) << "only the leading dot; nothing of the sender's path";
  EXPECT_TRUE(xfer_is_partial_name(a));
  // The prefix alone, or with just four digits after it, does not make a partial name.
  for (const char* other : {"x.bin", ".vesk-partial-", ".vesk-partial-0123", "Vsk0001.tmp"})
    EXPECT_FALSE(xfer_is_partial_name(other)) << other;
}
