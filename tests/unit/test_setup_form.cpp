// Setup's values: filled from the settings, stored back by Apply, and what
// Apply asks of the windows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "mail/mail_debug.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"
#include "ui/setup_form.h"
#include "ui/setup_ids.h"

namespace {

// Gives each test its own INI file and known globals. minimize_mode and mail_debug are handled
// separately from settings_defaults, since the dialog shows them next to the stored settings.
class SetupFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "vesk_setup_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    path = dir + "/Vesk.ini";
    snprintf(saved_ini_path, sizeof saved_ini_path, "%s", ini_path);
    snprintf(ini_path, sizeof ini_path, "%s", path.c_str());
    // Saved because minimize_mode is a global that the tests change; TearDown puts it back for the
    // rest of the process.
    saved_minimize = minimize_mode;
    ui_fake::reset();
    settings_defaults();
    mail_debug = false;
    minimize_mode = 0;
  }
  void TearDown() override {
    snprintf(ini_path, sizeof ini_path, "%s", saved_ini_path);
    minimize_mode = saved_minimize;
    mail_debug = false;
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // Writes a settings file and loads it, as start-up does.
  void start_with(const std::string& options) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // loading starts. The file is replaced as a whole, which lets a test call this repeatedly.
    // Options must end in CR LF or be empty, or ReadIntro would join the last line; its value of 3
    // keeps the introduction from being requested.
    std::ofstream(path, std::ios::binary) << "[Options]\r\n" << options << "ReadIntro=3\r\n";
    settings_load();
  }
  // Reads in binary mode, so comparing two results also catches changes in line ends.
  std::string file() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Returns the stored text before any decoding, with "<absent>" for a missing key.
  std::string raw(const char* key) {
    char out[4096];
    ini_get_string(path.c_str(), "Options", key, "<absent>", out, sizeof out);
    return out;
  }
  // Starts from a new plan each time, so a flag seen by a test was set by this Apply. With force
  // set, the settings are saved even if no value differs.
  SetupPlan apply(const SetupValues& v, bool force = false) {
    SetupPlan plan;
    setup_apply_values(v, force, &plan);
    return plan;
  }
  // Fills the form from the current globals, not from the file, so what it returns depends on the
  // last load or Apply.
  SetupValues loaded() {
    SetupValues v;
    setup_values_load(&v);
    return v;
  }

  std::string dir, path;
  char saved_ini_path[261];
  int saved_minimize = 0;
};

}  // namespace

// Checks the field table itself, without a fixture since no settings are involved. A field added
// without a limit, a name or a unique place on its page fails here.
TEST(SetupFields, EveryControlIsBoundOncePerPageAndEveryPageHasFields) {
  std::set<std::pair<int, int>> seen;
  std::set<int> pages;
  for (int i = 0; i < SETUP_FIELD_COUNT; ++i) {
    const SetupField& f = SETUP_FIELDS[i];
    // insert reports false for a pair already present. The key includes the page, so the same
    // control number may appear on two different pages.
    EXPECT_TRUE(seen.insert({f.page, f.control}).second) << "control " << f.control << " twice";
    pages.insert(f.page);
    if (f.kind == SetupKind::text) {
      // A text field needs a positive limit on its length.
      EXPECT_GT(f.limit, 0) << f.control;
    }
    if (f.kind == SetupKind::number) {
      // The name is what a refusal quotes to the user, such as "Disconnect after" for a number out
      // of range.
      EXPECT_NE(f.name, nullptr) << f.control;
    }
  }
  EXPECT_EQ(pages.size(), static_cast<size_t>(SETUP_PAGE_COUNT));
  EXPECT_STREQ(SETUP_PAGES[PAGE_LOGS].label, "Logs ");
}

// One stored number can feed several controls. LogLevel 66 is 64 + 2, and the 2 ticks the messages
// box; ClientWrap 9 is 8 + 1, for the note indent and your own wrapping. A single text can do so
// too: EmailAddr is split into name and address.
TEST_F(SetupFormTest, OpeningShowsTheSettings) {
  start_with(
      "EmailAddr=\"Jo Smith\"<jo@example.org>\r\nServerHttp=13\r\nLogLevel=66\r\nClientWrap=9\r\n"
      "DynaEnab=2\r\nReply=3\r\nClientTimeout=75\r\nFileDir=D:\\in\\\r\nServerChat=0\r\n");
  // Set after loading because these two are globals of their own and not part of the options text
  // above.
  minimize_mode = 3;
  mail_debug = true;
  SetupValues v = loaded();
  EXPECT_EQ(v.texts[IDC_EMAIL_NAME], "Jo Smith");
  EXPECT_EQ(v.texts[IDC_EMAIL_ADDRESS], "jo@example.org");
  EXPECT_EQ(v.checks[IDC_HTTP_ACCEPT], 1);
  EXPECT_EQ(v.checks[IDC_HTTP_REDIRECT], 1);
  EXPECT_EQ(v.checks[IDC_HTTP_LOG_HEADERS], 1);
  EXPECT_EQ(v.checks[IDC_LOG_MESSAGES], 1);
  EXPECT_EQ(v.checks[IDC_LOG_CALLS], 0);
  EXPECT_EQ(v.checks[IDC_WRAP_YOURS], 1);
  EXPECT_EQ(v.checks[IDC_WRAP_PARTNERS], 0);
  EXPECT_EQ(v.checks[IDC_NOTE_INDENT], 1);
  // Not every entry in checks is 0 or 1: this one carries the setting's value of 2 through
  // unchanged.
  EXPECT_EQ(v.checks[IDC_DYNA_ENAB], 2);
  EXPECT_EQ(v.checks[IDC_REPLY3_DEFAULT], 1);
  EXPECT_EQ(v.checks[IDC_REPLY1_DEFAULT], 0);
  EXPECT_EQ(v.texts[IDC_CLIENT_TIMEOUT], "75");
  EXPECT_EQ(v.texts[IDC_FILE_DIR], "D:\\in\\");
  EXPECT_EQ(v.checks[IDC_SERVER_CHAT], 0);
  // minimize_mode 3 contains the bit 2 that stands for the tray option.
  EXPECT_EQ(v.checks[IDC_SERVER_TRAY], 1);
  EXPECT_EQ(v.checks[IDC_MAIL_DEBUG], 1);
  // HttpPort is missing from the file, so its default appears, already turned into text for the
  // edit field.
  EXPECT_EQ(v.texts[IDC_HTTP_PORT], "80");
}

// An unchanged form must leave the file identical byte for byte, the hand-written comment and the
// ReadIntro count included.
TEST_F(SetupFormTest, ApplyWithNothingChangedWritesNothing) {
  start_with("ClientRing=0\r\n; edited by hand\r\n");
  std::string before = file();
  SetupPlan plan = apply(loaded());
  EXPECT_FALSE(plan.saved);
  EXPECT_FALSE(plan.refused);
  EXPECT_EQ(file(), before);

  // A reset hit count is saved even though the values are the same.
  EXPECT_TRUE(apply(loaded(), true).saved);
  // The forced save raises ReadIntro from 3 to 4, so the file differs even with equal settings.
  EXPECT_NE(file(), before);
}

// Apply must change only the bits that belong to a control and carry the others over. The starting
// numbers therefore mix both kinds: LogLevel 130 is 128 + 2, ClientWrap 18 is 16 + 2 and MailOpts
// 33 is 32 + 1.
TEST_F(SetupFormTest, ApplyStoresEveryKindAndKeepsTheBitsItDoesNotShow) {
  start_with("ServerHttp=4\r\nLogLevel=130\r\nClientWrap=18\r\nMailOpts=33\r\nSignOpts=9\r\nClientShowUser=5\r\n");
  SetupValues v = loaded();
  v.checks[IDC_HTTP_ACCEPT] = 1;
  v.checks[IDC_LOG_CHAT] = 1;
  v.checks[IDC_LOG_MESSAGES] = 0;
  v.checks[IDC_WRAP_YOURS] = 1;
  v.checks[IDC_MAIL_SHOW_ADDRESS] = 0;
  v.checks[IDC_SIGN_EMAIL] = 1;
  v.checks[IDC_SERVER_CHAT] = 0;
  v.texts[IDC_SMTP_SERVER] = "smtp.example.org";
  // Blanks around a number are accepted and dropped: "90" is what gets stored.
  v.texts[IDC_CLIENT_TIMEOUT] = " 90 ";
  v.texts[IDC_FILE_BUF] = "4096";
  // Ends in two backslashes, which Apply must reduce to the single one a folder setting ends with.
  v.texts[IDC_FILE_DIR] = "E:\\incoming\\\\";
  v.texts[IDC_EMAIL_NAME] = "Jo Smith";
  v.texts[IDC_EMAIL_ADDRESS] = "jo@example.org";
  v.texts[IDC_HTTP_PORT] = "8080";
  SetupPlan plan = apply(v);
  ASSERT_FALSE(plan.refused) << plan.message;
  EXPECT_TRUE(plan.saved);

  EXPECT_EQ(raw("ServerHttp"), "5");   // 0x04 kept
  EXPECT_EQ(raw("LogLevel"), "132");   // 128 kept, 2 cleared, 4 set
  EXPECT_EQ(raw("ClientWrap"), "19");  // 16 kept
  EXPECT_EQ(raw("MailOpts"), "1");     // only 0x20 is the dialog's
  // 9 is 8 + 1; ticking the box adds 4 and gives 13.
  EXPECT_EQ(raw("SignOpts"), "13");
  EXPECT_EQ(raw("ServerChat"), "0");
  // The file holds flags as 0 or 1, so the 5 in memory is written as 1 while the global keeps its
  // value.
  EXPECT_EQ(raw("ClientShowUser"), "1");
  EXPECT_EQ(ClientShowUser, 5) << "a flag that stays on keeps its value";
  EXPECT_EQ(raw("SmtpServer"), "smtp.example.org");
  EXPECT_EQ(raw("ClientTimeout"), "90");
  EXPECT_EQ(raw("FileBufSize"), "4096");
  // Paths are stored with single backslashes, unlike the reply texts, where each is doubled.
  EXPECT_EQ(raw("FileDir"), "E:\\incoming\\");
  EXPECT_EQ(raw("EmailAddr"), "\"Jo Smith\"<jo@example.org>");
  EXPECT_EQ(raw("HttpPort"), "8080");
  // The accept box went from off to on, which the web server has to act on; the plan also hands
  // over the value from before the Apply.
  EXPECT_TRUE(plan.web_switch);
  EXPECT_EQ(plan.old_server_http, 4);
}

// Follows three passwords from the form to the file and back, each entered along with its user
// name.
TEST_F(SetupFormTest, PasswordsAreStoredScrambled) {
  start_with("");
  SetupValues v = loaded();
  v.texts[IDC_POP3_USER] = "jo";
  v.texts[IDC_POP3_PASS] = "secret";
  v.texts[IDC_DYNA_USER] = "jo";
  v.texts[IDC_DYNA_PASS] = "hidden";
  v.texts[IDC_SMTP_USER] = "jo@example.org";
  v.texts[IDC_SMTP_PASS] = "covert";
  ASSERT_TRUE(apply(v).saved);
  EXPECT_EQ(file().find("secret"), std::string::npos);
  EXPECT_EQ(file().find("hidden"), std::string::npos);
  EXPECT_EQ(file().find("covert"), std::string::npos);
  // Wipes the passwords in memory, so the comparisons below depend on unscrambling what the file
  // holds.
  settings_defaults();
  settings_load();
  EXPECT_STREQ(Pop3Passwd, "secret");
  EXPECT_STREQ(DynaPass, "hidden");
  EXPECT_STREQ(SmtpPasswd, "covert");
  // The form gets the readable password, not the stored text, so a later Apply does not scramble
  // it twice.
  EXPECT_EQ(loaded().texts[IDC_SMTP_PASS], "covert");
}

// The position of an item in the list is the number stored in the settings. Reordering the items
// would change the meaning of existing files, so the texts and their order are fixed here.
TEST_F(SetupFormTest, TheSecurityListsHoldTheSettingsValues) {
  struct Row {
    const char* key;
    int control;
    std::vector<std::string> items;
  } rows[] = {
      {"SmtpSecure", IDC_SMTP_SECURE, {"none", "STARTTLS", "TLS from the start (port 465)"}},
      {"Pop3Secure", IDC_POP3_SECURE, {"none", "STLS", "TLS from the start (port 995)"}},
      {"DynaProto", IDC_DYNA_PROTO, {"Classic (URL path)", "Common (/nic/update)"}},
      {"DynaSecure", IDC_DYNA_SECURE, {"none (HTTP)", "HTTPS"}},
  };
  for (const Row& row : rows) {
    const SetupField* f = setup_choice_field(row.control);
    ASSERT_NE(f, nullptr) << row.key;
    std::vector<std::string> items;
    // The item array ends with a null pointer and has no separate count.
    for (const char* const* item = f->items; *item; ++item) items.push_back(*item);
    EXPECT_EQ(items, row.items) << row.key;
    for (int value = 0; value < static_cast<int>(row.items.size()); ++value) {
      start_with(std::string(row.key) + "=" + std::to_string(value) + "\r\n");
      SetupValues v = loaded();
      EXPECT_EQ(v.checks[row.control], value) << row.key;
      // Moves on to the next item and wraps at the end: with three items 0 becomes 1, 1 becomes 2
      // and 2 becomes 0. Each value is thus both loaded and stored, and each Apply has a real
      // change to save.
      const int other = (value + 1) % static_cast<int>(row.items.size());
      v.checks[row.control] = other;
      ASSERT_FALSE(apply(v).refused);
      EXPECT_EQ(raw(row.key), std::to_string(other)) << row.key;
    }
    // A value no list item has (an edited file) shows, and is stored, as the first item.
    start_with(std::string(row.key) + "=7\r\n");
    SetupValues v = loaded();
    EXPECT_EQ(v.checks[row.control], 0) << row.key;
    // With nothing selected Apply stores 0, which also replaces the 7 still in the file.
    v.checks[row.control] = -1;  // a list without a selection
    apply(v);
    EXPECT_EQ(raw(row.key), "0") << row.key;
  }
  // A control that is bound to a plain text field has no list, and the lookup says so with a null
  // pointer.
  EXPECT_EQ(setup_choice_field(IDC_SMTP_SERVER), nullptr);
}

// A pin is either empty or 64 hex digits, with or without colons between the pairs. The refused
// rows are one byte short, one byte long and not hex at all.
TEST_F(SetupFormTest, ThePinnedFingerprintMustBeOne) {
  const std::string hex = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  std::string colons;
  // Puts a colon before each pair but the first, giving 9F:86:D0 and so on.
  for (size_t i = 0; i < hex.size(); i += 2) colons += (i ? ":" : "") + hex.substr(i, 2);
  struct Row {
    std::string pin;
    bool accepted;
  } rows[] = {{"", true},          {hex, true},
              {colons, true},      {hex.substr(2), false},
              {hex + "00", false}, {"not a fingerprint", false}};
  for (const Row& row : rows) {
    start_with("");
    const std::string before = file();
    SetupValues v = loaded();
    v.texts[IDC_MAIL_PIN] = row.pin;
    // A second change gives an accepted Apply something to save even with an empty pin, and would
    // reveal a refused one that stored part of the form.
    v.texts[IDC_SMTP_SERVER] = "changed.example.org";
    SetupPlan plan = apply(v);
    EXPECT_EQ(plan.refused, !row.accepted) << row.pin;
    if (row.accepted) {
      // The pin is stored as typed, so colons stay in the file.
      EXPECT_EQ(raw("MailPin"), row.pin.empty() ? "" : row.pin);
    } else {
      EXPECT_EQ(plan.page, PAGE_EMAIL);
      EXPECT_EQ(plan.control, IDC_MAIL_PIN);
      EXPECT_NE(std::string(plan.message).find("\"Pinned fingerprint\" on the Email page"), std::string::npos)
          << plan.message;
      EXPECT_EQ(file(), before) << "nothing of a refused Apply is written";
    }
  }
}

// DynaStop holds back updates after the provider's answer. A change to one of these settings may
// change that answer, so Apply clears the stop in memory and in the file, and reports the change
// in the plan.
TEST_F(SetupFormTest, ChangingADynDnsSettingLiftsTheProvidersStop) {
  struct Row {
    const char* what;
    int control;
    bool check;
    const char* value;  // a text, or a number for a list or the switch
  } rows[] = {
      {"server", IDC_DYNA_NIC, false, "dyn.example.net:8443"},
      {"host name", IDC_DYNA_HOST, false, "pat.example.net"},
      {"check address", IDC_DYNA_CHECK, false, "https://check.example.net/"},
      {"user", IDC_DYNA_USER, false, "pat2"},
      {"password", IDC_DYNA_PASS, false, "other-secret"},
      {"security", IDC_DYNA_SECURE, true, "0"},
      {"protocol", IDC_DYNA_PROTO, true, "0"},
      {"switch", IDC_DYNA_ENAB, true, "1"},
  };
  const std::string options =
      "DynaProto=1\r\nDynaSecure=1\r\nDynaEnab=2\r\nDynaStop=3\r\nDynaUser=pat\r\nDynaNic=dyn.example.net\r\n";
  for (const Row& row : rows) {
    // Restores DynaStop to 3 for each row; otherwise the first row would have cleared it for all
    // the rest.
    start_with(options);
    SetupValues v = loaded();
    // Lists and the switch keep their value as a number in checks, the other rows as text in
    // texts.
    if (row.check)
      v.checks[row.control] = atoi(row.value);
    else
      v.texts[row.control] = row.value;
    SetupPlan plan = apply(v);
    EXPECT_TRUE(plan.dyndns_changed) << row.what;
    EXPECT_EQ(DynaStop, 0) << row.what;
    EXPECT_EQ(raw("DynaStop"), "0") << row.what;
  }
  // A change elsewhere keeps the stop: the provider's answer still holds.
  start_with(options);
  SetupValues v = loaded();
  v.texts[IDC_SMTP_SERVER] = "smtp.example.org";
  SetupPlan plan = apply(v);
  EXPECT_FALSE(plan.dyndns_changed);
  EXPECT_EQ(DynaStop, 3);
  EXPECT_EQ(raw("DynaStop"), "3");
}

// All fields are checked before the first one is stored, so one bad number stops the whole Apply.
// The plan then names the page and the control and carries a message with the allowed range.
TEST_F(SetupFormTest, ABadNumberRefusesTheWholeApply) {
  struct Case {
    int control;
    const char* text;
    SetupPage page;
    // A part the message must contain; some rows give the full sentence, others just the range or
    // the page.
    const char* named;
  } cases[] = {
      {IDC_CLIENT_TIMEOUT, "-5", PAGE_CLIENT,
       "\"Disconnect after\" on the Client page must be a whole number from 0 to 3600"},
      {IDC_SERVER_TIMEOUT, "99999999999", PAGE_SERVER, "Server page"},
      {IDC_FILE_TIMEOUT, "12a", PAGE_FILES, "from 0 to 3600"},
      {IDC_FILE_BUF, "100", PAGE_FILES,
       "\"File Transfer Buffer size\" on the Files page must be a whole number from 256 to 32767"},
      {IDC_LOG_LINES, "0", PAGE_LOGS,
       "\"Limit log display to\" on the Logs page must be a whole number from 1 to 32767"},
      {IDC_HTTP_PORT, "70000", PAGE_HTTP, "from 1 to 65535"},
      {IDC_LOG_LINES, "", PAGE_LOGS, "Logs page"},
  };
  start_with("ClientRing=1\r\n");
  std::string before = file();
  for (const Case& c : cases) {
    // Begins again from the settings, which a refused Apply leaves as they were, so no bad text is
    // carried into the next case.
    SetupValues v = loaded();
    v.checks[IDC_CLIENT_RING] = 0;  // a change elsewhere that must not be stored either
    v.texts[c.control] = c.text;
    SetupPlan plan = apply(v);
    // Adds the typed text to any failure message from here to the end of the round.
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(plan.refused);
    EXPECT_EQ(plan.page, c.page);
    EXPECT_EQ(plan.control, c.control);
    EXPECT_NE(std::string(plan.message).find(c.named), std::string::npos) << plan.message;
    EXPECT_FALSE(plan.saved);
    EXPECT_EQ(ClientRing, 1) << "nothing of a refused Apply is stored";
    EXPECT_EQ(file(), before);
  }
}

// Name and address are kept in one setting as "name"<address>, so an angle bracket inside the name
// would blur where the address starts. The stored address must stay as it was.
TEST_F(SetupFormTest, AnAngleBracketInTheMailNameIsRefused) {
  start_with("EmailAddr=jo@example.org\r\n");
  SetupValues v = loaded();
  v.texts[IDC_EMAIL_NAME] = "Jo <Smith>";
  SetupPlan plan = apply(v);
  EXPECT_TRUE(plan.refused);
  EXPECT_EQ(plan.control, IDC_EMAIL_NAME);
  EXPECT_NE(std::string(plan.message).find("Your Real Name"), std::string::npos);
  EXPECT_STREQ(EmailAddr, "jo@example.org");
}

TEST_F(SetupFormTest, AFolderTooLongForItsBackslashIsRefused) {
  start_with("");
  SetupValues v = loaded();
  // The text has no closing backslash, so Apply would have to add one to the 260 characters. That
  // no longer fits, and the folder is refused rather than cut short.
  v.texts[IDC_FILE_DIR] = std::string(260, 'd');
  SetupPlan plan = apply(v);
  EXPECT_TRUE(plan.refused);
  EXPECT_EQ(plan.control, IDC_FILE_DIR);
  EXPECT_STREQ(FileDir, "C:\\TMP\\");
}

// The path is a template with two places to fill in, as in the default's domain=%s&act=%s. With
// fewer, path, server and domain all keep their old values, since they belong together. This is
// the milder refusal: url_refused is set, but the other fields are still saved.
TEST_F(SetupFormTest, UrlPathWithoutTwoPercentKeepsTheThreeLockedValues) {
  start_with("");
  // Copies as strings, because the globals themselves are what Apply may overwrite.
  std::string url = DynaUrl, serv = DynaServ, domn = DynaDomn;
  SetupValues v = loaded();
  v.texts[IDC_DYNA_URL] = "/update?host=%s";
  v.texts[IDC_DYNA_SERV] = "dns.example.com";
  v.texts[IDC_DYNA_DOMN] = ".example.com";
  v.texts[IDC_DYNA_SITE] = "myhost";
  SetupPlan plan = apply(v);
  EXPECT_TRUE(plan.url_refused);
  EXPECT_EQ(DynaUrl, url);
  EXPECT_EQ(DynaServ, serv);
  EXPECT_EQ(DynaDomn, domn);
  EXPECT_STREQ(DynaSite, "myhost") << "the rest of the Apply is stored";
  EXPECT_TRUE(plan.saved);

  // The form still holds the new server and domain from before, so correcting the path alone lets
  // all three through.
  v.texts[IDC_DYNA_URL] = "/update?host=%s&do=%s";
  plan = apply(v);
  EXPECT_FALSE(plan.url_refused);
  EXPECT_STREQ(DynaUrl, "/update?host=%s&do=%s");
  EXPECT_STREQ(DynaServ, "dns.example.com");
  EXPECT_STREQ(DynaDomn, ".example.com");
}

// The plan tells the caller which windows and services to act on, and it has to follow the
// difference between old and new values, not the values themselves.
TEST_F(SetupFormTest, ActionsFollowOnlyWhatChanged) {
  start_with("DynaEnab=1\r\nBlinkIcon=0\r\nServerPersist=0\r\n");
  SetupValues v = loaded();
  v.checks[IDC_DYNA_ENAB] = 2;
  v.checks[IDC_BLINK_ICON] = 1;
  v.checks[IDC_SERVER_PERSIST] = 1;
  SetupPlan plan = apply(v);
  EXPECT_TRUE(plan.open_dyndns);
  EXPECT_TRUE(plan.start_blink);
  EXPECT_TRUE(plan.rebuild_menu);
  EXPECT_FALSE(plan.tray_changed);
  EXPECT_FALSE(plan.web_switch) << "the web server was off and stays off";

  // The first Apply has already made the settings equal to the form, so no difference is left.
  plan = apply(v);  // the same again: nothing to act on
  EXPECT_FALSE(plan.open_dyndns);
  EXPECT_FALSE(plan.start_blink);
  EXPECT_FALSE(plan.rebuild_menu);
  EXPECT_FALSE(plan.saved);

  // minimize_mode starts at 0 here, so ticking the box gives 2 and no other bit.
  v.checks[IDC_SERVER_TRAY] = 1;
  plan = apply(v);
  EXPECT_TRUE(plan.tray_changed);
  EXPECT_TRUE(plan.rebuild_menu);
  EXPECT_EQ(minimize_mode, 2);
  EXPECT_FALSE(plan.saved) << "the tray option is not kept in the settings file";
  v.checks[IDC_SERVER_TRAY] = 0;
  // Sets another bit that the form does not show: clearing the tray option must turn 3 into 1, not
  // 0.
  minimize_mode = 3;
  apply(v);
  EXPECT_EQ(minimize_mode, 1) << "only the System Tray bit is the dialog's";
}

// Three boxes share the single number Reply: 0 when none is ticked, otherwise the number of the
// ticked one. The mail debug switch is a global of its own, next to the stored settings.
TEST_F(SetupFormTest, DefaultReplyDebugSwitchAndLogLines) {
  start_with("Reply=1\r\n");
  SetupValues v = loaded();
  v.checks[IDC_REPLY1_DEFAULT] = 0;
  v.checks[IDC_MAIL_DEBUG] = 1;
  v.texts[IDC_LOG_LINES] = "50";
  SetupPlan plan = apply(v);
  EXPECT_EQ(Reply, 0);
  EXPECT_TRUE(mail_debug);
  EXPECT_TRUE(plan.log_lines_changed);
  EXPECT_EQ(raw("Reply"), "0");
  v.checks[IDC_REPLY2_DEFAULT] = 1;
  apply(v);
  EXPECT_EQ(Reply, 2);
}

// Talk, mail and web threads copy text settings under the settings lock while
// Setup applies on the main thread: every copy holds one Apply's values, never
// half of two (and ThreadSanitizer sees no race).
TEST_F(SetupFormTest, ThreadsCopyingTextSettingsSeeWholeApplies) {
  start_with("");
  // Long runs of one letter make a copy mixed from two Applies easy to recognise.
  const std::string values[2] = {std::string(64, 'a'), std::string(64, 'b')};
  std::atomic<bool> stop{false};
  std::atomic<int> copies{0};
  std::string mixed;  // the reader's own until it is joined
  std::thread reader([&] {
    while (!stop) {
      std::string smtp, pop3;
      {
        // Both servers are copied under one lock. If Apply stored them in two separately locked
        // steps, the pair could differ here.
        SettingsLock lock;
        smtp = SmtpServer;
        pop3 = Pop3Server;
      }
      // Read outside the block above, so it may come from a later Apply than the pair. It is
      // therefore compared only with the values it can have: the default before the first Apply,
      // or one of the two new ones.
      const std::string page = settings_text(HttpFil);
      if (smtp != pop3) mixed = smtp + " / " + pop3;
      if (page != "Vesk.htm" && page != values[0] && page != values[1]) mixed = page;
      ++copies;
    }
  });
  // Makes sure the reader is already copying when the first Apply starts; otherwise the loop could
  // finish before the two ever overlap.
  ASSERT_TRUE(loopback::wait_until([&] { return copies > 0; }));

  SetupValues v = loaded();
  for (int i = 0; i < 100; ++i) {
    // Alternating the values gives each Apply a change, so saved is true every time. The last
    // round has i = 99, which leaves values[1] in the settings.
    for (int control : {IDC_SMTP_SERVER, IDC_POP3_SERVER, IDC_HTTP_FILE}) v.texts[control] = values[i % 2];
    EXPECT_TRUE(apply(v).saved);
  }
  const int seen = copies;
  // Waits for at least one more copy after the last Apply, so that the final values are read by
  // the other thread too.
  EXPECT_TRUE(loopback::wait_until([&] { return copies > seen; }));
  stop = true;
  // mixed has no lock of its own; only after the join may this thread read it.
  reader.join();

  EXPECT_EQ(mixed, "");
  EXPECT_EQ(std::string(SmtpServer), values[1]);
  EXPECT_EQ(std::string(HttpFil), values[1]);
}
