/*
 * Checks how a help text is found by number in a file of entries headed by @ lines, and what is
 * shown when it is not there. The fixture gives each test a temporary folder and sets LANG to
 * en_US, because the language decides which help file is tried first. Tests write their files and
 * then call help(), which returns the text and passes the centred flag on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/help_text.h"
#include "tests/unit/core_temp_folder.h"

namespace {
class HelpText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    const char* lang = getenv("LANG");
    had_lang = lang != nullptr;
    // setenv() may invalidate what getenv() returned, so the old value is copied first. had_lang
    // keeps an unset variable apart from an empty one.
    if (had_lang) old_lang = lang;
    setenv("LANG", "en_US", 1);
  }
  void TearDown() override {
    if (had_lang)
      setenv("LANG", old_lang.c_str(), 1);
    else
      unsetenv("LANG");
  }
  std::string help(int id, bool* centred) {
    static char text[HELP_TEXT_SIZE];
    size_t n = help_text_lookup(id, text, sizeof text, centred);
    EXPECT_EQ(n, strlen(text));
    return text;
  }
  TempFolder folder;
  bool had_lang = false;
  std::string old_lang;
};

// The 5004 line is followed directly by the 5005 line, so both lead to the text below them. The
// minus sign turns centring off for its own number alone.
const char kHelp[] =
    "@100\r\n"
    "First entry.\r\n"
    "Second line.\r\n"
    "@5004\r\n"
    "@5005-\r\n"
    "Shared text\r\n"
    "of two controls.\r\n"
    "@5006-\r\n"
    "Left text, last in the file.";
}  // namespace

TEST_F(HelpText, PlainAndMinusIdLinesShareOneText) {
  TempFolder::write("veskhelp.eng", kHelp);
  bool centred = false;
  EXPECT_EQ(help(5004, &centred), "Shared text\r\nof two controls.\r\n");
  EXPECT_TRUE(centred);
  EXPECT_EQ(help(5005, &centred), "Shared text\r\nof two controls.\r\n");
  EXPECT_FALSE(centred);
  EXPECT_EQ(help(100, &centred), "First entry.\r\nSecond line.\r\n");
  EXPECT_TRUE(centred);
  EXPECT_EQ(help(5006, &centred), "Left text, last in the file.");
  EXPECT_FALSE(centred);
}

TEST_F(HelpText, IdLinesMustMatchExactly) {
  TempFolder::write("veskhelp.eng", "@50041\r\nlonger id\r\n@5004 \r\ntrailing blank\r\n@5004\r\nright\r\n");
  bool centred = false;
  EXPECT_EQ(help(5004, &centred), "right\r\n");
}

TEST_F(HelpText, MissingEntryOrFileNamesTheId) {
  const std::string sorry =
      "???\nSorry, no help for item 4242\nAre you missing the file:\nveskhelp\n"
      "It should be in the directory where you started Vesk.\n";
  bool centred = false;
  EXPECT_EQ(help(4242, &centred), sorry);
  EXPECT_TRUE(centred);
  TempFolder::write("veskhelp.eng", kHelp);
  // Reset so that the second lookup has to set the flag itself.
  centred = false;
  EXPECT_EQ(help(4242, &centred), sorry);
  EXPECT_TRUE(centred);
}

TEST_F(HelpText, LongTextsAreCutAt8191Characters) {
  std::string body;
  while (body.size() < 9000) body += "a line of help text that goes on\r\n";
  TempFolder::write("veskhelp.eng", "@7\r\n" + body + "@8\r\nnext\r\n");
  bool centred = false;
  std::string text = help(7, &centred);
  EXPECT_EQ(text.size(), 8191u);
  EXPECT_EQ(text, body.substr(0, 8191));
  EXPECT_EQ(help(8, &centred), "next\r\n");
}

TEST_F(HelpText, OtherLanguagesFallBackToEnglish) {
  TempFolder::write("veskhelp.eng", kHelp);
  TempFolder::write("veskhelp.fra", "@100\r\nPremier.\r\n");
  // The fallback works entry by entry: the French file answers for 100 but has no 5005, so that
  // one comes from the English file.
  setenv("LANG", "fr_FR", 1);
  bool centred = false;
  EXPECT_EQ(help(100, &centred), "Premier.\r\n");
  EXPECT_EQ(help(5005, &centred), "Shared text\r\nof two controls.\r\n");  // only in English
  setenv("LANG", "de_DE", 1);                                              // no German help file at all
  EXPECT_EQ(help(100, &centred), "First entry.\r\nSecond line.\r\n");
}

TEST_F(HelpText, HelpButtonsShowTheTipsEntry15300) {
  TempFolder::write("veskhelp.eng", "@5116\r\nnot this\r\n");
  // The file holds a backslash and an n, which the lookup turns into a line feed. The line end
  // that closes the entry is dropped.
  TempFolder::write("vesktips.eng", "@15300 Click here, then on a control.\\nIts help pops up.\r\n");
  for (int id : {5116, 5117, 5138}) {
    bool centred = false;
    EXPECT_EQ(help(id, &centred), "Click here, then on a control.\nIts help pops up.") << id;
    EXPECT_TRUE(centred);
  }
}

TEST(HelpRequest, ThePopupItselfIsIgnored) {
  EXPECT_TRUE(help_request_ignored(306));
  EXPECT_TRUE(help_request_ignored(5100));
  EXPECT_TRUE(help_request_ignored(5101));
  EXPECT_FALSE(help_request_ignored(5004));
}

TEST(HelpSearch, EntriesReadWithLineFeedsOnly) {
  const char contents[] = "@1\nOne.\n@2-\nTwo.\n";
  char out[64];
  bool centred = true;
  ASSERT_EQ(help_text_search(contents, strlen(contents), 2, out, sizeof out, &centred), 1);
  EXPECT_STREQ(out, "Two.\n");
  EXPECT_FALSE(centred);
}
