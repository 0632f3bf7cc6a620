/*
 * Checks the reading and writing of INI files, first on IniFile objects in memory and then through
 * the ini_ calls on a real file. An IniFile is filled by parse() or load(), looked up or changed
 * by section and key, and given back by text() with CR LF line ends. A value that was put has to
 * come out of the matching get unchanged, and lines that a change does not concern must survive
 * it. The fixture gives the file tests a folder of their own, so leftovers beside the file can be
 * seen.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/ini.h"
#include "tests/unit/test_files.h"

namespace {

IniFile parsed(const std::string& text) {
  IniFile f;
  f.parse(text.data(), text.size());
  return f;
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "vesk_ini_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp() replaces the X's in place, so it needs a writable array with a closing NUL.
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    path = dir + "/test.ini";
  }
  void TearDown() override {
    remove(path.c_str());
    rmdir((path + ".d").c_str());
    // rmdir() removes empty folders only, so the parent comes last. Most tests never make the .d
    // folder, and its failed removal is ignored.
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

}  // namespace

TEST(IniRead, NamesMatchIgnoringCaseAndBlanksValuesLoseBlanksAndQuotes) {
  const std::string text =
      "stray=before any section\r\n"
      "[Other]\r\n"
      "Key=other section\r\n"
      " [ options ] \r\n"
      "; Key=a comment is no key\r\n"
      "  KEY  =  spaced value  \r\n"
      "Key=second copy loses\n"
      "Equals=a=b=c\n"
      "Empty=\n"
      "Double=\"  quoted  \"\n"
      "Single='x'\n"
      "Lone=\"\n"
      "Unbalanced=\"abc'\n"
      "[OPTIONS]\n"
      "Later=from a second header of the same section\n";
  // The first copy of a key wins, and a repeated header carries its section on. A value begins
  // after the first equals sign, so "Equals=a=b=c" gives "a=b=c". Quotes are taken off just when a
  // matching pair encloses the value, and the blanks inside them are kept.
  IniFile f = parsed(text);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
  } cases[] = {
      {"Options", "key", "spaced value"},
      {"oPtIoNs", " Key ", "spaced value"},
      {"Other", "KEY", "other section"},
      {"Options", "Equals", "a=b=c"},
      {"Options", "Empty", ""},
      {"Options", "Double", "  quoted  "},
      {"Options", "Single", "x"},
      {"Options", "Lone", "\""},
      {"Options", "Unbalanced", "\"abc'"},
      {"Options", "Later", "from a second header of the same section"},
      {"Options", "stray", nullptr},
      {"Options", "; Key", nullptr},
      {"Missing", "Key", nullptr},
  };
  for (const Case& c : cases) {
    std::string v;
    bool found = f.get_raw(c.section, c.key, &v);
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(found, c.expected != nullptr);
    if (c.expected) {
      EXPECT_EQ(v, c.expected);
    }
  }
}

TEST(IniRead, ByteOrderMarkDoesNotHideTheFirstSectionAndIsKept) {
  IniFile f = parsed("\xEF\xBB\xBF[Options]\nA=1\n");
  EXPECT_EQ(f.get_int("Options", "A", 0), 1);
  EXPECT_EQ(f.text(), "\xEF\xBB\xBF[Options]\r\nA=1\r\n");
}

TEST(IniRead, StringsAreCutToCapacityAndDefaultWhenAbsent) {
  IniFile f = parsed("[S]\nLong=abcdefghij\n");
  char out[5];
  // Five bytes hold four characters and the NUL. The result is the length stored, not the length
  // of the value, and defaults are cut the same way.
  EXPECT_EQ(f.get_string("S", "Long", "dflt", out, sizeof out), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(f.get_string("S", "None", "dflt", out, sizeof out), 4);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(f.get_string("S", "None", "much too long", out, sizeof out), 4);
  EXPECT_STREQ(out, "much");
}

TEST(IniRead, IntegersTakeLeadingDigitsAndWrapTo32Bits) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {"42", 42},
      {" -7", -7},
      {"+5", 5},
      {"12abc", 12},
      {"abc", 99},
      {"", 99},
      {"-", 99},
      {"4294967295", -1},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
  };
  for (const Case& c : cases) {
    // Without a digit the default 99 is returned, even though the key is there. 4294967295 is 2^32
    // - 1 and wraps to -1.
    IniFile f = parsed(std::string("[S]\nN=") + c.value + "\n");
    EXPECT_EQ(f.get_int("S", "N", 99), c.expected) << "value '" << c.value << "'";
  }
  EXPECT_EQ(parsed("[S]\n").get_int("S", "N", 99), 99);
}

TEST(IniWrite, ChangesOnlyItsOwnLinesAndKeepsEverythingElse) {
  IniFile f = parsed(
      "; written by hand\n"
      "[Other]\n"
      "Window=keep me\n"
      "\n"
      "[options]\n"
      "message=old\n"
      "Unknown=foreign key\n"
      "\n"
      "[Tail]\n"
      "x=1\n");
  ASSERT_TRUE(f.put_string("Options", "Message", "new"));
  ASSERT_TRUE(f.put_int("OPTIONS", "Added", 7));
  ASSERT_TRUE(f.put_string("Fresh", "K", "v"));
  // The changed line keeps the file's own spelling of the key. A new key goes after its section's
  // last filled line, before the blank one, and a new section goes to the end with an empty line
  // ahead of it.
  EXPECT_EQ(f.text(),
            "; written by hand\r\n"
            "[Other]\r\n"
            "Window=keep me\r\n"
            "\r\n"
            "[options]\r\n"
            "message=new\r\n"
            "Unknown=foreign key\r\n"
            "Added=7\r\n"
            "\r\n"
            "[Tail]\r\n"
            "x=1\r\n"
            "\r\n"
            "[Fresh]\r\n"
            "K=v\r\n");
}

TEST(IniWrite, ValuesReadBackExactlyAndCannotMakeLinesOfTheirOwn) {
  const char* values[] = {"plain", "", "  leading", "trailing\t", "\"quoted\"", "'single'", "a\"b", "x=y", "[S]"};
  for (const char* v : values) {
    IniFile f;
    ASSERT_TRUE(f.put_string("S", "K", v));
    // Reading strips outer blanks and a pair of quotes, so the writer has to guard values such as
    // "  leading" or "'single'" for them to come back whole.
    IniFile back = parsed(f.text());
    std::string got;
    ASSERT_TRUE(back.get_raw("S", "K", &got)) << v;
    EXPECT_EQ(got, v);
  }
  IniFile f;
  // A CR or LF inside a value becomes a blank, so CR LF gives two, and the text can neither open a
  // section nor add a key.
  ASSERT_TRUE(f.put_string("Options", "Recent_0", "host\r\n[Options]\r\nDynaUrl=evil\nX=1"));
  IniFile back = parsed(f.text());
  std::string got;
  EXPECT_FALSE(back.get_raw("Options", "DynaUrl", &got));
  EXPECT_FALSE(back.get_raw("Options", "X", &got));
  ASSERT_TRUE(back.get_raw("Options", "Recent_0", &got));
  EXPECT_EQ(got, "host  [Options]  DynaUrl=evil X=1");
}

TEST(IniWrite, BadKeyNamesAreRefusedAndRemovalWorks) {
  IniFile f = parsed("[S]\nA=1\nB=2\n");
  for (const char* key : {"", "  ", "a=b", "[x", "a\nb", ";c"}) EXPECT_FALSE(f.put_string("S", key, "v")) << key;
  EXPECT_FALSE(f.put_string("S]", "K", "v"));
  EXPECT_TRUE(f.remove_key("s", "a"));
  // A null value removes the key, as remove_key() does; the emptied section keeps its header.
  EXPECT_TRUE(f.put_string("S", "B", nullptr));
  EXPECT_EQ(f.text(), "[S]\r\n");
  EXPECT_TRUE(f.remove_key("Nowhere", "A"));
}

TEST(IniStruct, HexWithChecksumRoundTripsAndTamperingIsIgnored) {
  IniFile f;
  const unsigned char two[2] = {0x01, 0xAB};
  ASSERT_TRUE(f.put_struct("S", "Two", two, 2));
  std::string raw;
  ASSERT_TRUE(f.get_raw("S", "Two", &raw));
  // Two hex digits stand for a byte, and a checksum byte follows, the sum of the data: 01 + AB =
  // AC.
  EXPECT_EQ(raw, "01ABAC");

  unsigned char placement[44];
  for (int i = 0; i < 44; ++i) placement[i] = static_cast<unsigned char>(i * 37 + 200);
  ASSERT_TRUE(f.put_struct("S", "Pos", placement, 44));
  unsigned char back[44] = {};
  ASSERT_TRUE(f.get_struct("S", "pos", back, 44));
  EXPECT_EQ(memcmp(back, placement, 44), 0);

  ASSERT_TRUE(f.get_raw("S", "Pos", &raw));
  std::string lower = raw;
  for (char& c : lower) c = static_cast<char>(tolower(c));
  std::string bad_sum = raw;
  bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
  std::string bad_byte = raw;
  // The first data digit changes while the checksum stays, so the two no longer agree.
  bad_byte[0] = bad_byte[0] == '0' ? '1' : '0';
  std::string bad_digit = raw;
  bad_digit[3] = 'G';
  struct Case {
    std::string value;
    bool accepted;
  } cases[] = {
      {lower, true},          {bad_sum, false},    {bad_byte, false}, {bad_digit, false},
      {raw.substr(2), false}, {raw + "00", false}, {"", false},
  };
  for (const Case& c : cases) {
    IniFile g;
    g.put_string("S", "Pos", c.value.c_str());
    unsigned char out[44];
    // A known fill shows whether a refused read wrote anything, even part of the data.
    memset(out, 0x5A, sizeof out);
    EXPECT_EQ(g.get_struct("S", "Pos", out, 44), c.accepted) << c.value;
    if (!c.accepted) {
      for (unsigned char b : out) ASSERT_EQ(b, 0x5A) << "a refused structure must leave the data alone";
    }
  }
}

TEST_F(IniFileTest, OneShotCallsCreateReadAndUpdateTheFile) {
  char out[32];
  // No file exists yet, so the default is copied out and its length returned.
  EXPECT_EQ(ini_get_string(path.c_str(), "Options", "K", "none", out, sizeof out), 4);
  EXPECT_STREQ(out, "none");
  EXPECT_EQ(ini_get_int(path.c_str(), "Options", "N", -3), -3);

  write_file(path, "[Keep]\nThis=that\n");
  ASSERT_TRUE(ini_put_string(path.c_str(), "Options", "K", "v1"));
  ASSERT_TRUE(ini_put_int(path.c_str(), "options", "N", 12));
  const unsigned char s[3] = {1, 2, 3};
  ASSERT_TRUE(ini_put_struct(path.c_str(), "Options", "S", s, 3));
  EXPECT_EQ(read_file(path), "[Keep]\r\nThis=that\r\n\r\n[Options]\r\nK=v1\r\nN=12\r\nS=01020306\r\n");

  ini_get_string(path.c_str(), "OPTIONS", "k", "", out, sizeof out);
  EXPECT_STREQ(out, "v1");
  EXPECT_EQ(ini_get_int(path.c_str(), "Options", "N", 0), 12);
  unsigned char back[3] = {};
  EXPECT_TRUE(ini_get_struct(path.c_str(), "Options", "S", back, 3));
  EXPECT_EQ(back[2], 3);
  // Nothing is left behind beside the file.
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  EXPECT_EQ(names, std::vector<std::string>{"test.ini"});
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A folder where the file should be: it exists but cannot be read as a file.
  std::string folder = path + ".d";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  IniFile f;
  // INI_FAILED and INI_MISSING must stay apart: a missing file may be created by a write, but one
  // that cannot be read would lose its contents if it were replaced.
  EXPECT_EQ(f.load(folder.c_str()), INI_FAILED);
  EXPECT_FALSE(ini_put_string(folder.c_str(), "Options", "K", "v"));
  EXPECT_EQ(f.load((dir + "/absent.ini").c_str()), INI_MISSING);
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoKey) {
  constexpr int THREADS = 4, KEYS = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([this, t] {
      for (int k = 0; k < KEYS; ++k) {
        char key[16];
        snprintf(key, sizeof key, "T%dK%d", t, k);
        // A put has to keep the keys already in the file. If two threads started from the same old
        // text, the later write would drop the other's key, so reading, changing and writing must
        // be guarded as one step. T2K5 gets 205, a value that no other key has, so a mix-up among
        // the 80 would show.
        ini_put_int(path.c_str(), "Options", key, t * 100 + k);
      }
    });
  for (auto& th : threads) th.join();
  IniFile f;
  ASSERT_EQ(f.load(path.c_str()), INI_LOADED);
  for (int t = 0; t < THREADS; ++t)
    for (int k = 0; k < KEYS; ++k) {
      char key[16];
      snprintf(key, sizeof key, "T%dK%d", t, k);
      EXPECT_EQ(f.get_int("Options", key, -1), t * 100 + k) << key;
    }
}
