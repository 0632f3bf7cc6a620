/*
 * Checks how the settings globals travel to and from the INI file. A typical test sets globals or
 * writes raw file text, calls settings_save or settings_load, then compares the globals with the
 * raw file content. The fixture points the shared ini_path at a new temporary folder, and calls
 * settings_defaults between a save and a load so that a matching value can only have come from the
 * file. UI requests are recorded by ui_fake instead of being shown. Because ini_path, the settings
 * and the environment are process-wide, the tests rely on the fixture's reset and cannot share a
 * process in parallel.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"

namespace {

// A settings file of its own in a fresh temporary folder.
class SettingsTest : public ::testing::Test {
 protected:
  // The order matters: the folder exists before ini_path points into it, and the old ini_path is
  // saved before it is overwritten. The INI file itself is not created, so a test that writes
  // nothing starts with a missing file.
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "vesk_settings_XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable copy with its own
    // terminating zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    path = dir + "/Vesk.ini";
    snprintf(saved_ini_path, sizeof saved_ini_path, "%s", ini_path);
    snprintf(ini_path, sizeof ini_path, "%s", path.c_str());
    ui_fake::reset();
    // Clears whatever an earlier test left in the globals; nothing is read from the file here.
    settings_defaults();
  }
  // Gives ini_path back first, so later tests in the same process don't inherit a path into the
  // deleted folder.
  void TearDown() override {
    snprintf(ini_path, sizeof ini_path, "%s", saved_ini_path);
    // The single quotes keep a temporary path with blanks together as one shell argument.
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // Goes through the INI layer alone, so escapes and scrambled passwords come back as stored. The
  // "<absent>" fallback separates a missing key from one that is present with an empty value.
  std::string raw(const char* key) {
    char out[4096];
    ini_get_string(path.c_str(), "Options", key, "<absent>", out, sizeof out);
    return out;
  }
  // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but the
  // test goes on.
  void put(const char* key, const char* value) { ASSERT_TRUE(ini_put_string(path.c_str(), "Options", key, value)); }

  std::string dir, path;
  char saved_ini_path[261];
};

}  // namespace

// Works without a file because the fixture only chose its name. The stored introduction count is
// then absent and reads as 0, which is why the help request is expected at the end.
TEST_F(SettingsTest, MissingFileGivesEveryDefaultAndShowsTheIntroduction) {
  // Spoil everything first so that each default has to come from loading.
  memset(Message, 'x', 20);
  // None of these spoiled values equals its default (1, 1024, 1000 and 32 here, 1 for the two
  // flags below), so a setting that loading skipped would show up.
  Reply = FileBufSize = LogLines = MailOpts = -5;
  ClientRing = ServerChat = 0;
  snprintf(recent_calls[0], RECENT_CALL_SIZE, "other");
  settings_load();

  // The name is there for the failure message only, since all rows are compared on one source
  // line.
  struct Text {
    const char* name;
    const char* value;
    const char* expected;
  } texts[] = {
      {"Message", Message, "Hello, please call me back.\r\n"},
      {"Reply1", Reply1, "Vesk: I can't chat right now.\r\nPlease call back later.\r\n"},
      {"Reply2", Reply2, "Vesk: I can't chat right now,\r\nbut I'll call you back soon.\r\n"},
      {"Reply3", Reply3, "Vesk: I'm not available.\r\nPlease call back tomorrow.\r\n"},
      {"SignFil", SignFil, ""},
      {"AddrFil", AddrFil, "C:\\TMP\\Vesk.vea"},
      {"NoteFil", NoteFil, "C:\\TMP\\Vesk.vep"},
      {"LogsFil", LogsFil, "C:\\TMP\\Vesk.log"},
      {"MesgFil", MesgFil, "C:\\TMP\\Vesk.vem"},
      {"FileDir", FileDir, "C:\\TMP\\"},
      {"HttpFil", HttpFil, "Vesk.htm"},
      {"HttpPic", HttpPic, "Vesk.gif"},
      {"HttpZip", HttpZip, "Vesk.zip"},
      {"DynaUrl", DynaUrl,
       "/mis-bin/ms3/nic/dyndns?command=Update+Host&domain=%s&act=%s&wildcard=on&do=mod&agree=agree"},
      {"DynaSite", DynaSite, ""},
      {"DynaUser", DynaUser, ""},
      {"DynaPass", DynaPass, ""},
      {"EmailAddr", EmailAddr, ""},
      {"SmtpServer", SmtpServer, "mail"},
      {"Pop3Server", Pop3Server, "mail"},
      {"Pop3UsrNam", Pop3UsrNam, ""},
      {"Pop3Passwd", Pop3Passwd, ""},
      {"Recent_0", recent_calls[0], "127.0.0.1"},
      {"Recent_1", recent_calls[1], ""},
      {"Recent_15", recent_calls[15], ""},
  };
  for (const Text& t : texts) EXPECT_STREQ(t.value, t.expected) << t.name;
  // For these three only the form is checked: a web address, a non-empty server name and a domain
  // that begins with a dot.
  EXPECT_EQ(strncmp(HttpUrl, "http", 4), 0);
  EXPECT_NE(DynaServ[0], '\0');
  EXPECT_EQ(DynaDomn[0], '.');

  struct Number {
    const char* name;
    // Numbers are copied when the table is built, so the table has to come after settings_load;
    // built earlier it would hold the spoiled values.
    int value;
    int expected;
  } numbers[] = {
      {"Reply", Reply, 1},
      {"SignOpts", SignOpts, 0},
      {"ServerHttp", ServerHttp, 0},
      {"HttpHits", HttpHits, 0},
      {"HttpCache", HttpCache, 0},
      {"HttpPort", HttpPort, 80},
      {"DynaEnab", DynaEnab, 0},
      {"DynaAddr", DynaAddr, 0},
      {"DynaTime", DynaTime, 0},
      {"MailOpts", MailOpts, 32},
      {"ClientTimeout", ClientTimeout, 60},
      {"ClientShowUser", ClientShowUser, 1},
      {"ClientNoDelay", ClientNoDelay, 0},
      {"ClientVerify", ClientVerify, 1},
      {"ClientShowOK", ClientShowOK, 1},
      {"ClientPopup", ClientPopup, 1},
      {"ClientRing", ClientRing, 1},
      {"ClientFlash", ClientFlash, 1},
      {"ClientWrap", ClientWrap, 10},
      {"ServerTimeout", ServerTimeout, 120},
      {"HttpHeadTimeout", HttpHeadTimeout, 20},
      {"ServerShowUser", ServerShowUser, 1},
      {"ServerChat", ServerChat, 1},
      {"ServerMessage", ServerMessage, 1},
      {"ServerPopnote", ServerPopnote, 1},
      {"ServerGetFile", ServerGetFile, 1},
      {"ServerPutFile", ServerPutFile, 1},
      {"ServerPersist", ServerPersist, 0},
      {"ServerPopup", ServerPopup, 1},
      {"ServerRing", ServerRing, 1},
      {"ServerFlash", ServerFlash, 1},
      {"MesgMax", MesgMax, 64},
      {"MesgPopup", MesgPopup, 1},
      {"MesgRing", MesgRing, 1},
      {"MesgFlash", MesgFlash, 1},
      {"FileShowUser", FileShowUser, 1},
      {"FilePopup", FilePopup, 1},
      {"FileRing", FileRing, 1},
      {"FileFlash", FileFlash, 1},
      {"FileTimeout", FileTimeout, 600},
      {"FileBufSize", FileBufSize, 1024},
      {"AutoList", AutoList, 0},
      {"AutoSend", AutoSend, 1},
      {"FileAutoClose", FileAutoClose, 1},
      {"FileMinimize", FileMinimize, 0},
      {"BlinkIcon", BlinkIcon, 0},
      {"LogLevel", LogLevel, 2},
      {"LogLines", LogLines, 1000},
      {"ReadIntro", ReadIntro, 0},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;

  // Exactly one request is expected; a second load in this test would add another event to the
  // fake's list.
  auto help = ui_fake::events_of("help_centred_later");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].value, 12345);
  EXPECT_EQ(help[0].caption, "centred");
}

// Checks both halves of the round trip: first the exact text in the file, then the globals after
// defaults have wiped them and loading has filled them again.
TEST_F(SettingsTest, SaveWritesEveryKeyAndLoadReadsItBack) {
  // Brings together a backslash, CR LF, a tab and quotes, the characters where the stored form
  // could differ from the one in memory.
  snprintf(Reply1, sizeof Reply1, "%s", "Line one\\two\r\n\tindented \"quoted\"\r\n");
  // Leading blanks are easily lost in an INI value, so they must survive the round trip.
  snprintf(Message, sizeof Message, "%s", "  starts with blanks");
  snprintf(EmailAddr, sizeof EmailAddr, "%s", "\"Joe Bloggs\"<joe@example.org>");
  snprintf(LogsFil, sizeof LogsFil, "%s", "D:\\Logs\\my.log");
  DynaAddr = -1062731519;  // 192.168.1.1 as a signed value
  HttpHits = 123456;
  ClientNoDelay = 5;  // any non-zero flag is written as 1
  ServerChat = 0;
  LogLevel = 127;
  settings_save();

  // Without the C++ escaping, the file holds one\\two for one\two, and \r, \n and \t as two
  // characters each. Quotes are stored unchanged.
  EXPECT_EQ(raw("Reply1"), "Line one\\\\two\\r\\n\\tindented \"quoted\"\\r\\n");
  EXPECT_EQ(raw("ClientNoDelay"), "1");
  EXPECT_EQ(raw("ServerChat"), "0");
  EXPECT_EQ(raw("DynaAddr"), "-1062731519");
  EXPECT_EQ(raw("Recent_0"), "127.0.0.1");
  // An unused slot is written as an empty value; a skipped key would give "<absent>".
  EXPECT_EQ(raw("Recent_15"), "");
  // The file did not exist, so its count started at 0 and this first save made it 1.
  EXPECT_EQ(raw("ReadIntro"), "1");

  // Wipes the values set above, so the checks below cannot pass on leftovers in memory.
  settings_defaults();
  settings_load();
  EXPECT_STREQ(Reply1, "Line one\\two\r\n\tindented \"quoted\"\r\n");
  EXPECT_STREQ(Message, "  starts with blanks");
  EXPECT_STREQ(EmailAddr, "\"Joe Bloggs\"<joe@example.org>");
  EXPECT_STREQ(LogsFil, "D:\\Logs\\my.log");
  EXPECT_EQ(DynaAddr, -1062731519);
  EXPECT_EQ(HttpHits, 123456);
  EXPECT_EQ(ClientNoDelay, 1);
  EXPECT_EQ(ServerChat, 0);
  EXPECT_EQ(LogLevel, 127);
  EXPECT_EQ(ReadIntro, 1);
}

// Feeds the loader text that settings_save would not write itself: other letter case, unknown
// escapes, a word for a number and a value that is too long.
TEST_F(SettingsTest, StoredValuesAreReadByTheRulesOfTheirEncoding) {
  write_file(path,
             "[options]\r\n"
             "reply1=back\\qslash\\nnew line\\\r\n"
             "Reply2=ends in a backslash\\\r\n"
             "LOGLINES=many\r\n"
             "ClientTimeout=-1\r\n"
             "HttpUrl=" +
                 std::string(200, 'u') +
                 "\r\n"
                 "Recent_0=\r\n"
                 "Recent_3=Joe@pc7:5000\r\n");
  settings_load();
  // The lower-case section and key still match. \q is no known escape, so only its backslash goes;
  // \n becomes a line feed; the lone backslash at the end is dropped.
  EXPECT_STREQ(Reply1, "backqslash\nnew line");
  EXPECT_STREQ(Reply2, "ends in a backslash");
  EXPECT_EQ(LogLines, 1000);  // not a number: the default
  // A negative number is a valid integer and gets through: loading puts no lower limit on this
  // setting.
  EXPECT_EQ(ClientTimeout, -1);
  // The 200 characters in the file are cut to the 128 this setting holds.
  EXPECT_EQ(strlen(HttpUrl), 128u);
  EXPECT_STREQ(recent_calls[0], "");  // present but empty stays empty
  EXPECT_STREQ(recent_calls[3], "Joe@pc7:5000");
}

// Values below 256 rise to 256 and values above 32767 drop to 32767, so 100 and -3 both load as
// 256. Both limits are tested as values that must pass unchanged.
TEST_F(SettingsTest, FileBufSizeIsClampedOnReading) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"100", 256}, {"100000", 32767}, {"256", 256}, {"32767", 32767}, {"4096", 4096}, {"-3", 256}};
  for (const Case& c : cases) {
    put("FileBufSize", c.value);
    settings_load();
    EXPECT_EQ(FileBufSize, c.expected) << c.value;
  }
}

// Saves two passwords, checks that neither appears in the file, then changes one server name to
// show that the stored text can only be read back with the server it was saved for.
TEST_F(SettingsTest, PasswordsAreScrambledAndDependOnTheServerAndUser) {
  snprintf(Pop3Server, sizeof Pop3Server, "%s", "pop.example.org");
  snprintf(Pop3UsrNam, sizeof Pop3UsrNam, "%s", "joe");
  snprintf(Pop3Passwd, sizeof Pop3Passwd, "%s", "open sesame");
  snprintf(DynaUser, sizeof DynaUser, "%s", "joe");
  snprintf(DynaPass, sizeof DynaPass, "%s", "dyn-pass");
  settings_save();

  std::string stored = raw("Pop3Passwd");
  // "open sesame" has 11 characters and each takes three digits from 0 to 7: 11 * 3 = 33.
  EXPECT_EQ(stored.size(), 33u);
  EXPECT_EQ(stored.find_first_not_of("01234567"), std::string::npos);
  EXPECT_EQ(read_file(path).find("open sesame"), std::string::npos);
  EXPECT_EQ(read_file(path).find("dyn-pass"), std::string::npos);

  settings_defaults();
  settings_load();
  EXPECT_STREQ(Pop3Passwd, "open sesame");
  EXPECT_STREQ(DynaPass, "dyn-pass");

  // Changes the server but leaves the stored password alone, as a hand edit would. The mail
  // password no longer reads back, while DynaPass, which does not depend on the mail server, still
  // does.
  put("Pop3Server", "pop.example.net");
  settings_load();
  EXPECT_STRNE(Pop3Passwd, "open sesame");
  EXPECT_STREQ(DynaPass, "dyn-pass");
}

// None of the four texts is made of whole groups of three octal digits, the form a scrambled
// password has, so loading must take them literally. "1234" and "12" are the close cases: octal
// digits, but of the wrong length.
TEST_F(SettingsTest, APlainDynaPassFromAnOlderFileIsReadAsItIsAndScrambledOnSave) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {{"hunter2", "hunter2"}, {"1234", "1234"}, {"12", "12"}, {"abc 123", "abc 123"}};
  for (const Case& c : cases) {
    put("DynaPass", c.stored);
    settings_load();
    EXPECT_STREQ(DynaPass, c.expected) << c.stored;
  }
  put("DynaPass", "12");
  settings_load();
  // Loading leaves the file alone; it is this save that replaces the plain text with the scrambled
  // form, which must still load as "12".
  settings_save();
  EXPECT_NE(raw("DynaPass"), "12");
  settings_load();
  EXPECT_STREQ(DynaPass, "12");
}

// Each run stands for one program start and exit. The file's count is 0, 1, 2, 3 and 4 at the five
// loads, and the introduction appears only while it is below 3.
TEST_F(SettingsTest, IntroductionStopsAfterTheThirdSave) {
  int shown[5];
  for (int run = 0; run < 5; ++run) {
    // Clears the recorded events so that shown[run] counts this run alone.
    ui_fake::reset();
    settings_load();
    shown[run] = static_cast<int>(ui_fake::count("help_centred_later"));
    settings_save();
  }
  EXPECT_EQ(shown[0], 1);
  EXPECT_EQ(shown[1], 1);
  EXPECT_EQ(shown[2], 1);
  EXPECT_EQ(shown[3], 0);
  EXPECT_EQ(shown[4], 0);
  EXPECT_EQ(raw("ReadIntro"), "5");
}

// With 7 in the file and 0 in memory, the save must write 8, not 1, and bring the global up to the
// same number.
TEST_F(SettingsTest, ReadIntroCountsTheSavesInTheFileNotInMemory) {
  put("ReadIntro", "7");
  ReadIntro = 0;
  settings_save();
  EXPECT_EQ(raw("ReadIntro"), "8");
  EXPECT_EQ(ReadIntro, 8);
}

// A save replaces only the keys it owns. Comments, other sections, unknown keys and stored window
// placements must all come through.
TEST_F(SettingsTest, SaveKeepsForeignSectionsKeysAndWindowPlacements) {
  unsigned char pos[44];
  // Values 1 to 44 contain no zero, so they cannot be confused with the zeroed buffer they are
  // read back into.
  for (int i = 0; i < 44; ++i) pos[i] = static_cast<unsigned char>(i + 1);
  write_file(path,
             "; my notes\r\n"
             "[Friends]\r\n"
             "joe=pc7\r\n"
             "\r\n"
             "[Options]\r\n"
             "Split=120\r\n"
             "LocalBkg=128\r\n");
  ASSERT_TRUE(settings_put_struct("MesgWinPos", pos, 44));
  ASSERT_TRUE(settings_put_struct("Window", pos, 44));
  settings_save();

  std::string text = read_file(path);
  // rfind with position 0 can match only at the very start, which makes this a prefix test: the
  // old lines must stay first and in their order.
  EXPECT_EQ(text.rfind("; my notes\r\n[Friends]\r\njoe=pc7\r\n\r\n[Options]\r\nSplit=120\r\n", 0), 0u) << text;
  EXPECT_EQ(settings_get_int("Split", 0), 120);
  EXPECT_EQ(settings_get_int("LocalBkg", 0), 128);
  // No placement to be had from the windows: the stored one stays as it was.
  unsigned char back[44] = {};
  EXPECT_TRUE(settings_get_struct("MesgWinPos", back, 44));
  EXPECT_EQ(memcmp(back, pos, 44), 0);
  EXPECT_TRUE(settings_get_struct("Window", back, 44));
  // A placement that was never stored must not appear as an empty key either.
  EXPECT_EQ(raw("LogWinPos"), "<absent>");
  // One line per key: saving twice adds nothing.
  settings_save();
  // Equal sizes are a fair test because ReadIntro goes from 1 to 2 and stays one digit long.
  std::string again = read_file(path);
  EXPECT_EQ(again.size(), text.size());
  // The first and the last match are the same position only when the key stands in the file once.
  EXPECT_EQ(again.find("\nMessage="), again.rfind("\nMessage="));
}

// Changes the last character of a stored placement and expects the read to fail without touching
// the caller's buffer.
TEST_F(SettingsTest, AlteredPlacementChecksumIsIgnored) {
  unsigned char pos[44];
  for (int i = 0; i < 44; ++i) pos[i] = static_cast<unsigned char>(3 * i);
  ASSERT_TRUE(settings_put_struct("CallWinPos", pos, 44));
  std::string value = raw("CallWinPos");
  // 44 bytes as two hex digits each make 88 characters, and the checksum adds two: 90 in all, with
  // the last at index 89.
  ASSERT_EQ(value.size(), 90u);
  // Picks a digit that differs from the present one whatever that is, so the checksum is sure to
  // change.
  value[89] = value[89] == 'F' ? 'E' : 'F';
  put("CallWinPos", value.c_str());
  unsigned char back[44];
  memset(back, 0xEE, sizeof back);
  EXPECT_FALSE(settings_get_struct("CallWinPos", back, 44));
  // The stored first byte is 0, so 0xEE here shows that it was not copied out.
  EXPECT_EQ(back[0], 0xEE);
}

TEST_F(SettingsTest, RecentTargetsSurviveASave) {
  recent_calls_add("first");
  recent_calls_add("joe@pc7:5000+mail");
  settings_save();
  settings_defaults();
  EXPECT_STREQ(recent_calls[0], "127.0.0.1");
  settings_load();
  EXPECT_STREQ(recent_calls[0], "joe@pc7:5000+mail");
  EXPECT_STREQ(recent_calls[1], "first");
  EXPECT_STREQ(recent_calls[2], "127.0.0.1");
  EXPECT_STREQ(recent_calls[3], "");
}

// Opening a folder as a file fails for reading and writing alike. Loading must then fall back to
// defaults, and saving must not replace the folder.
TEST_F(SettingsTest, AnUnreadableFileIsLeftAloneAndGivesDefaults) {
  // A folder where the file should be.
  ASSERT_EQ(mkdir((dir + "/Dir.ini").c_str(), 0700), 0);
  snprintf(ini_path, sizeof ini_path, "%s/Dir.ini", dir.c_str());
  ServerChat = 0;
  settings_load();
  EXPECT_EQ(ServerChat, 1);
  settings_save();
  struct stat st;
  ASSERT_EQ(stat(ini_path, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Covers three cases in turn: a bare name with VESK_APPDATA set, a name that already has a folder,
// and a bare name with only HOME to go by.
TEST_F(SettingsTest, ANameWithoutAFolderLivesInTheApplicationDataFolder) {
  // Neither level of this path exists yet, so the save below has to create both.
  std::string appdata = dir + "/appdata/nested";
  setenv("VESK_APPDATA", appdata.c_str(), 1);
  snprintf(ini_path, sizeof ini_path, "%s", "Vesk.ini");
  char where[512];
  settings_file_path(where, sizeof where);
  EXPECT_EQ(std::string(where), appdata + "/Vesk.ini");

  settings_save();  // creates the folder when it is first written
  EXPECT_EQ(read_file(appdata + "/Vesk.ini").find("[Options]"), 0u);

  snprintf(ini_path, sizeof ini_path, "%s", path.c_str());
  settings_file_path(where, sizeof where);
  EXPECT_EQ(std::string(where), path);
  // A backslash counts as a folder separator too: the name is returned as it is, neither moved nor
  // converted.
  snprintf(ini_path, sizeof ini_path, "%s", "sub\\Vesk.ini");
  settings_file_path(where, sizeof where);
  EXPECT_STREQ(where, "sub\\Vesk.ini");

  unsetenv("VESK_APPDATA");
  const char* home = getenv("HOME");
  // The text is copied before setenv, which may invalidate the pointer from getenv; afterwards
  // home only tells whether the variable was set.
  std::string saved_home = home ? home : "";
  setenv("HOME", dir.c_str(), 1);
  snprintf(ini_path, sizeof ini_path, "%s", "Other.ini");
  settings_file_path(where, sizeof where);
  if (home) setenv("HOME", saved_home.c_str(), 1);
  EXPECT_EQ(std::string(where), dir + "/.config/Vesk/Other.ini");
}

// Pins the order of keys in a new file: texts, then integers and flags, then the recent targets
// and ReadIntro at the end.
TEST_F(SettingsTest, AFreshFileHoldsTheKeysInTheirOrder) {
  settings_save();
  std::vector<std::string> keys;
  std::string text = read_file(path);
  size_t pos = 0;
  // Counts on every line, the last included, ending in CR LF. The section header has no equals
  // sign and is passed over; a key ends at the first one, so those inside DynaUrl's value do no
  // harm.
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    size_t eq = line.find('=');
    if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
    pos = end + 2;
  }
  ASSERT_GE(keys.size(), 30u);
  const std::vector<std::string> texts = {"Message", "Reply1", "Reply2", "Reply3", "SignFil", "AddrFil", "NoteFil",
                                          "LogsFil", "MesgFil", "HttpUrl", "HttpFil", "HttpPic", "HttpZip", "FileDir",
                                          "DynaUrl", "DynaServ", "DynaSite", "DynaDomn", "DynaUser", "DynaPass",
                                          "EmailAddr", "SmtpServer", "Pop3Server", "Pop3UsrNam", "Pop3Passwd",
                                          // the keys of the secured mail and the update protocol
                                          "SmtpUsrNam", "SmtpPasswd", "MailPin", "DynaNic", "DynaHost", "DynaCheck"};
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + static_cast<long>(texts.size())), texts);
  EXPECT_EQ(keys[texts.size()], "Reply");  // then the integers and flags
  // The last 17 keys are the 16 recent targets and ReadIntro.
  std::vector<std::string> tail(keys.end() - 17, keys.end());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tail[static_cast<size_t>(i)], "Recent_" + std::to_string(i));
  EXPECT_EQ(tail[16], "ReadIntro");
  // 31 texts, 54 integers and flags and 17 closing keys make 102. A newly saved key changes this
  // sum, so update it together with the lists above.
  EXPECT_EQ(keys.size(), texts.size() + 49 + 5 + 17);
}
