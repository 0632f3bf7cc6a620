// Local names for a sender's path components: whatever the sender wrote, the
// result is one plain name inside the Copy To folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filexfer/path_text.h"
#include "filexfer/safe_path.h"

namespace {

std::string safe(const std::string& in) {
  char out[300];
  const size_t n = safe_component(in.data(), in.size(), out, sizeof out);
  return n ? std::string(out, n) : std::string("<none>");
}

TEST(FilexferPaths, ComponentsOfOnlyDotsAndBlanksNameNothing) {
  for (const char* c : {"", ".", "..", "...", ". .", ".. ", " ", " ..  . "})
    EXPECT_TRUE(safe_component_dropped(c, strlen(c))) << '"' << c << '"';
  for (const char* c : {"a", ".hidden", "..a", "a..", "_"}) EXPECT_FALSE(safe_component_dropped(c, strlen(c))) << c;
}

// Each forbidden or control byte becomes one underscore, and trailing dots and blanks go. A device
// name gets an underscore in front even with an extension or a blank before the dot, while near
// misses such as COM0, COM10 and CONSOLE stay as they are.
TEST(FilexferPaths, ComponentsBecomeNamesWindowsStoresAsTheyStand) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plan.txt", "plan.txt"},
      {"C:", "C_"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {std::string("tab\there\x01\x1f\x7f", 11), "tab_here___"},
      {"trail. . ", "trail"},
      {"name...", "name"},
      {".hidden", ".hidden"},
      {"CON", "_CON"},
      {"con", "_con"},
      {"nul.txt", "_nul.txt"},
      {"Aux.tar.gz", "_Aux.tar.gz"},
      {"PRN ", "_PRN"},
      {"COM1", "_COM1"},
      {"com9.log", "_com9.log"},
      {"LPT5", "_LPT5"},
      {"CON .txt", "_CON .txt"},
      {"CONOUT$", "_CONOUT$"},
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"NULL.txt", "NULL.txt"},
      {"ads.txt:stream", "ads.txt_stream"},
      {"caf\xe9", "caf\xe9"},  // 8-bit names pass unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(safe(c.in), c.out) << c.in;
}

TEST(FilexferPaths, NameThatDoesNotFitIsRefused) {
  // Four bytes hold three characters and the NUL, so "abc" fits, and "abcd" gives 0 instead of a
  // shortened name.
  char out[4];
  EXPECT_EQ(safe_component("abc", 3, out, sizeof out), 3u);
  EXPECT_EQ(safe_component("abcd", 4, out, sizeof out), 0u);
  EXPECT_EQ(safe_component("CON", 3, out, sizeof out), 0u);  // "_CON" and its NUL need five
}

TEST(FilexferPaths, OnlyPlainNamesBelowTheFolderCountAsInside) {
  struct Case {
    const char* folder;
    const char* target;
    bool inside;
  } cases[] = {
      {"C:\\in\\", "C:\\in\\a\\b.txt", true},       {"C:\\in", "C:\\in\\b.txt", true},
      {"C:\\in\\", "C:\\in\\..\\b.txt", false},     {"C:\\in\\", "C:\\in\\a\\..\\..\\b.txt", false},
      {"C:\\in\\", "C:\\in\\a\\. .\\b.txt", false}, {"C:\\in\\", "C:\\in\\\\b.txt", false},
      {"C:\\in\\", "C:\\in\\/b.txt", false},        {"C:\\in\\", "C:\\in\\D:\\b.txt", false},
      {"C:\\in\\", "C:\\in\\a\\", false},           {"C:\\in\\", "C:\\in\\", false},
      {"C:\\in", "C:\\inside\\b.txt", false},       {"C:\\in\\", "C:\\out\\b.txt", false},
      {"/tmp/x/", "/tmp/x/host/C_/a", true},        {"", "b.txt", false},
  };
  // "C:\in" without its separator must still not match "C:\inside\b.txt", and an empty folder
  // contains nothing.
  for (const Case& c : cases) EXPECT_EQ(safe_path_below(c.folder, c.target), c.inside) << c.target;
}

}  // namespace

// The file systems' limits count UTF-16 units, and a sender's UTF-8 must be
// strict: what is not is no name this side could keep apart from another.
TEST(FilexferPaths, Utf8IsStrictAndMeasuredInUtf16Units) {
  struct Case {
    std::string text;
    bool utf8;
    size_t units;
  } cases[] = {
      {"plain", true, 5},
      {"\xd0\xb6\xd0\xb6", true, 2},   // two Cyrillic letters
      {"\xe2\x82\xac", true, 1},       // the euro sign
      {"\xf0\x9f\x98\x80", true, 2},   // beyond the first plane: a UTF-16 pair
      {"\xc0\xaf", false, 2},          // overlong "/"
      {"\xed\xa0\x80", false, 3},      // half of a UTF-16 pair
      {"\xf4\x90\x80\x80", false, 4},  // beyond U+10FFFF
      {"\xd0", false, 1},              // cut short
      {"a\xff"
       "b",
       false, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_is_utf8(c.text.data(), c.text.size()), c.utf8) << c.text;
    EXPECT_EQ(path_wide_length(c.text.data(), c.text.size()), c.units) << c.text;
  }
}
