/*
 * Exercises the tip lookup, which picks a tips file by language, finds the line for an id and
 * hands its text to a buffer or a control. Fixture tests write the tips files they need through
 * TempFolder and choose the language through LANG. LANG belongs to the whole process, so the
 * fixture saves it and puts it back. Text sent to a control ends up in the ui_fake event log,
 * which is emptied before each fixture test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tips.h"
#include "platform/sys.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/core_temp_folder.h"

namespace {
class Tips : public ::testing::Test {
 protected:
  // English is the starting language whatever the machine uses, so a test that sets no LANG of its
  // own gives the same result everywhere.
  void SetUp() override {
    ui_fake::reset();
    ASSERT_TRUE(folder.ok());
    const char* lang = getenv("LANG");
    had_lang = lang != nullptr;
    if (had_lang) old_lang = lang;
    setenv("LANG", "en_US.UTF-8", 1);
  }
  void TearDown() override {
    if (had_lang)
      setenv("LANG", old_lang.c_str(), 1);
    else
      unsetenv("LANG");
  }
  // Looks a tip up without a control. The 1100 bytes exceed the longest line that is read, so
  // nothing is cut here and the returned length must equal the text's.
  std::string tip(int id) {
    char buffer[1100];
    int n = tips_lookup(nullptr, id, buffer, sizeof buffer);
    EXPECT_EQ(n, static_cast<int>(strlen(buffer)));
    return buffer;
  }
  TempFolder folder;
  bool had_lang = false;
  std::string old_lang;
};
}  // namespace

// The low ten bits of a Windows locale id are the primary language: 7 German, 9 English, 10
// Spanish, 12 French, 16 Italian. The country part is masked off, and an unset LANG counts as
// English.
TEST(TipsLocale, LanguageComesFromLang) {
  struct Case {
    const char* lang;
    unsigned primary;
  } cases[] = {{"de_DE.UTF-8", 7}, {"es_ES", 10}, {"fr_CA", 12}, {"it_IT", 16}, {"C", 9}, {"POSIX", 9}};
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(sys_default_locale() & 0x3ff, c.primary) << c.lang;
  }
  unsetenv("LANG");
  EXPECT_EQ(sys_default_locale() & 0x3ff, 9u);
}

// A file without an extension wins even when LANG is German and a German file exists.
TEST_F(Tips, BareFilePreferredOverEveryLanguage) {
  TempFolder::write("vesktips", "@5004 from the bare file\r\n");
  TempFolder::write("vesktips.eng", "@5004 from English\r\n");
  TempFolder::write("vesktips.deu", "@5004 from German\r\n");
  setenv("LANG", "de_DE", 1);
  EXPECT_EQ(tip(5004), "from the bare file");
}

// Only the language decides, so es_MX reads the .esp file. Italian and Japanese have no file here
// and get the English one.
TEST_F(Tips, LanguageFilesByLocale) {
  TempFolder::write("vesktips.eng", "@5004 English\r\n");
  TempFolder::write("vesktips.deu", "@5004 Deutsch\r\n");
  TempFolder::write("vesktips.esp", "@5004 Espanol\r\n");
  TempFolder::write("vesktips.fra", "@5004 Francais\r\n");
  struct Case {
    const char* lang;
    const char* text;
  } cases[] = {{"de_DE", "Deutsch"}, {"es_MX", "Espanol"}, {"fr_FR", "Francais"},
               {"it_IT", "English"}, {"en_GB", "English"}, {"ja_JP", "English"}};
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(tip(5004), c.text) << c.lang;
  }
}

// The fallback works for each id, not just for a missing file: 5005 is absent from the German file
// and is then found in the English one. An id in neither gives an empty tip.
TEST_F(Tips, GermanFileSearchedFirstThenEnglish) {
  TempFolder::write("vesktips.deu", "@5004 Deutsch\r\n");
  TempFolder::write("vesktips.eng", "@5004 English\r\n@5005 only in English\r\n");
  setenv("LANG", "de_DE", 1);
  EXPECT_EQ(tip(5004), "Deutsch");
  EXPECT_EQ(tip(5005), "only in English");
  EXPECT_EQ(tip(5006), "");
}

TEST_F(Tips, MissingLanguageFileFallsBackToEnglish) {
  TempFolder::write("vesktips.eng", "@5004 English\r\n");
  setenv("LANG", "fr_FR", 1);
  EXPECT_EQ(tip(5004), "English");
}

// A key matches only at the start of a line and only with a space right after the id, which rules
// out the first three lines for 5004. Of the two lines that do match, the first wins.
TEST_F(Tips, KeyNeedsTheBlankAndSkipsBlanksAndTabsAfterIt) {
  TempFolder::write("vesktips.eng",
                    "@50041 longer id\r\n"
                    "x@5004 not at the start\r\n"
                    "@5004\tno blank after the id\r\n"
                    "@5004  \t \tthe tip\r\n"
                    "@5004 a later duplicate\r\n");
  EXPECT_EQ(tip(5004), "the tip");
  EXPECT_EQ(tip(50041), "longer id");
}

// In the written file each escape is a backslash and a letter, and the lookup turns the pair into
// one control character. A double backslash, an unknown escape and a backslash at the end of the
// line stay as they are. Lines may end in CR LF or LF alone.
TEST_F(Tips, EscapesBecomeControlCharacters) {
  TempFolder::write("vesktips.eng",
                    "@1 bell\\a feed\\f line\\n return\\r tab\\t\r\n"
                    "@2 back\\\\slash \\q stays \\\r\n"
                    "@3 LF only\n");
  EXPECT_EQ(tip(1), "bell\a feed\f line\n return\r tab\t");
  EXPECT_EQ(tip(2), "back\\\\slash \\q stays \\");
  EXPECT_EQ(tip(3), "LF only");
}

TEST_F(Tips, LinesAreReadUpTo1023Characters) {
  // The rest of an overlong line is not a line of its own.
  std::string text(1100, 'x');
  // The key "@5 " uses 3 of the 1023 characters, which leaves 1020 for the tip. The false key lies
  // at offset 1053 of the line, beyond that limit, and must not be found, while "@6" on the next
  // line must be.
  text.replace(1050, 8, "@7 fake ");
  TempFolder::write("vesktips.eng", "@5 " + text + "\r\n@6 next\r\n");
  EXPECT_EQ(tip(5), std::string(1020, 'x'));
  EXPECT_EQ(tip(6), "next");
  EXPECT_EQ(tip(7), "");
}

TEST_F(Tips, BufferAndControl) {
  TempFolder::write("vesktips.eng", "@5004 a tip of some length\r\n");
  char small[6];
  // The return value is the tip's full length, 20, even though six bytes hold only five characters
  // and the terminator.
  EXPECT_EQ(tips_lookup(nullptr, 5004, small, sizeof small), 20);
  EXPECT_STREQ(small, "a tip");

  int control = 0;
  // The fake only records the handle as a number, so the address of an int can serve as the
  // control.
  EXPECT_EQ(tips_lookup(&control, 5004, nullptr, 0), 20);
  auto set = ui_fake::events_of("set_window_text");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].text, "a tip of some length");
  EXPECT_EQ(set[0].value, reinterpret_cast<long>(&control));

  // An id without a tip empties the control.
  ui_fake::reset();
  EXPECT_EQ(tips_lookup(&control, 9999, nullptr, 0), 0);
  ASSERT_EQ(ui_fake::count("set_window_text"), 1u);
  EXPECT_EQ(ui_fake::events_of("set_window_text")[0].text, "");

  // Neither a control nor a usable buffer: nothing.
  EXPECT_EQ(tips_lookup(nullptr, 5004, nullptr, 0), 0);
  EXPECT_EQ(tips_lookup(nullptr, 5004, small, 0), 0);
}

// Without a file the control's text is not touched at all, unlike an unknown id in an existing
// file, which empties it.
TEST_F(Tips, NoFileGivesNoTipAndLeavesTheControl) {
  int control = 0;
  char buffer[32] = "unchanged";
  EXPECT_EQ(tips_lookup(&control, 5004, buffer, sizeof buffer), 0);
  EXPECT_EQ(ui_fake::count("set_window_text"), 0u);
}

// tips_open only has to find the files, so empty ones will do. State 0 asks it to choose: Italian
// has no file, so English is opened and 9 is stored. The caller closes the returned file.
TEST_F(Tips, OpenChoosesAndStoresTheLanguage) {
  TempFolder::write("vesktips.eng", "");
  TempFolder::write("vesktips.deu", "");
  int state = 0;
  setenv("LANG", "it_IT", 1);
  FILE* f = tips_open("vesktips", &state);
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(state, 9);

  state = 7;  // a chosen language is used as it is
  f = tips_open("vesktips", &state);
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(state, 7);

  // A language already chosen gets no fallback: there is no French file, so the open fails
  // although an English one exists, and the state is kept.
  state = 12;
  EXPECT_EQ(tips_open("vesktips", &state), nullptr);
  EXPECT_EQ(state, 12);

  // A name of 260 characters is refused, and -1 in the state sets this failure apart from a
  // missing file.
  std::string long_name(260, 'n');
  state = 0;
  EXPECT_EQ(tips_open(long_name.c_str(), &state), nullptr);
  EXPECT_EQ(state, -1);
}
