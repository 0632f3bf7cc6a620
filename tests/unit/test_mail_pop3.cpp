// The POP3 announcement scanner against scripted servers on loopback: what
// counts as an announcement, the counting and results, pipelined TOP, a
// wrong password, a broken-off scan and a stalled server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "mail/pop3.h"
#include "mail/pop3_header.h"
#include "tests/fake/place_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_mail_server.h"

using mailtest::Step;

namespace {

// Both the login check and the search through the shown statuses use this one text, so it must be
// distinctive enough not to turn up in a status by chance.
const char* const PASSWORD = "pw-Secret9";

// Carries both the X-Mailer and the X-Vesk line, since neither counts alone. The text ends after
// the last header's line break, with no blank line: a script can put ".\r\n" straight behind it to
// end the answer.
std::string announcement(const std::string& value) {
  return "Return-Path: <ann@example.test>\r\nSubject: Vesk Address Announcement\r\nX-Mailer: Vesk 1.42\r\n"
         "X-Vesk: " +
         value + "\r\n";
}
// Has neither of the two lines, so it is read and numbered like any message but adds no entry.
const char* const PLAIN = "Subject: lunch\r\nFrom: carl@example.test\r\n";

// The login and CAPA part of a script.
std::vector<Step> logged_in(bool pipelining) {
  // Seven steps, four of them sends. SEND steps are counted from 0, so the STAT reply a test adds
  // next is number 4 and the first TOP answer number 5; lines_before_send() relies on that. The
  // refused CAPA must not end the scan, it only rules out pipelining.
  return {
      mailtest::send("+OK ready\r\n"),
      mailtest::line(),
      mailtest::send("+OK user\r\n"),
      mailtest::line(),
      mailtest::send("+OK logged in\r\n"),
      mailtest::line(),
      pipelining ? mailtest::send("+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n") : mailtest::send("-ERR no CAPA\r\n")};
}

// A box of headers served one TOP at a time (answers as each command comes).
std::vector<Step> box(const std::vector<std::string>& headers, bool pipelining = true) {
  // Works for both kinds of client: the server keeps unread input and takes one line per step, so
  // TOPs that arrive together are still answered one by one.
  std::vector<Step> script = logged_in(pipelining);
  script.push_back(mailtest::line());
  // The count comes from the headers given, so box({}) announces 0 messages and goes straight on
  // to waiting for QUIT.
  script.push_back(mailtest::send("+OK " + std::to_string(headers.size()) + " 4242\r\n"));
  for (const std::string& h : headers) {
    script.push_back(mailtest::line());
    // The added line break closes a header given without one. After a header that already ends in
    // one it makes the blank line before the closing dot.
    script.push_back(mailtest::send("+OK\r\n" + h + "\r\n.\r\n"));
  }
  script.push_back(mailtest::until("QUIT"));
  script.push_back(mailtest::send("+OK bye\r\n"));
  return script;
}

// The settings and the fake UI's event list are global, so SetUp puts both back before each test
// and no test sees another's leftovers.
class Pop3 : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    snprintf(Pop3UsrNam, sizeof Pop3UsrNam, "bob");
    // In seconds. Tests about a silent server lower it after SetUp, to keep their waiting short.
    ServerTimeout = 5;
    call_record_init(&record);
  }
  // The server's port is known only once it listens, so the setting is written here for each scan.
  // The result is the number of entries, or -1 - n when the scan broke off after n entries.
  int scan(const mailtest::Server& server, const char* password = PASSWORD) {
    snprintf(Pop3Server, sizeof Pop3Server, "%s", server.address().c_str());
    return pop3_scan(nullptr, &record, password);
  }
  // Reads the recorded UI events in the order they came, so it also shows message order. It covers
  // what was added since the last ui_fake::reset().
  static std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const auto& e : ui_fake::events_of("mailbox_list_add")) out.push_back(e.text);
    return out;
  }
  // Keeps the passing texts too, such as "5 messages", which a later status has replaced by the
  // time the scan returns.
  static std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (const auto& e : ui_fake::events_of("place_status")) out.push_back(e.text);
    return out;
  }
  CallRecord record;
};

}  // namespace

// Feeds the header scanner line by line without a server. Each case gets a freshly started scan,
// because both the X-Mailer finding and the last value are kept from line to line.
TEST(Pop3Header, OnlyBothLinesMakeAnAnnouncementAndTheLastValueCounts) {
  struct {
    const char* name;
    std::vector<std::string> lines;
    // An empty text means the header is no announcement.
    const char* want;
  } cases[] = {
      {"announcement",
       {"X-Mailer: Vesk 1.42\r\n", "X-Vesk: 10.0.0.7+ann@example.test\r\n"},
       "10.0.0.7+ann@example.test"},
      {"X-Vesk before X-Mailer", {"X-Vesk: 10.0.0.7\r\n", "X-Mailer: Vesk 1.42\r\n"}, "10.0.0.7"},
      {"no X-Mailer", {"X-Vesk: 10.0.0.7\r\n", "X-Mailer: Other 2.0\r\n"}, ""},
      {"no X-Vesk", {"X-Mailer: Vesk 1.42\r\n", "Subject: hi\r\n"}, ""},
      {"empty value", {"X-Mailer: Vesk 1.42\r\n", "X-Vesk:   \r\n"}, ""},
      {"lower case and blanks",
       {"x-mailer: vesk 1.42\r\n", "x-vesk:   10.0.0.7+ann@example.test  \r\n"},
       "10.0.0.7+ann@example.test"},
      {"last one wins", {"X-Mailer: Vesk\r\n", "X-Vesk: 10.0.0.1\r\n", "X-Vesk: 10.0.0.2:5000\r\n"}, "10.0.0.2:5000"},
      {"not at the line start", {"X-Mailer: Vesk\r\n", "Comment: X-Vesk: 10.0.0.1\r\n"}, ""},
      {"no blank after the colon", {"X-Mailer: Vesk\r\n", "X-Vesk:10.0.0.1\r\n"}, ""},
      {"X-Mailer named differently", {"X-Mailer: Ves\r\n", "X-Vesk: 10.0.0.1\r\n"}, ""},
  };
  for (const auto& c : cases) {
    Pop3HeaderScan scan;
    pop3_header_start(&scan);
    for (const std::string& line : c.lines) pop3_header_line(&scan, line.c_str());
    EXPECT_STREQ(pop3_header_result(&scan), c.want) << c.name;
  }
  Pop3HeaderScan scan;
  pop3_header_start(&scan);
  pop3_header_line(&scan, "X-Mailer: Vesk");
  // 400 characters are more than an entry holds: the value is cut to exactly POP3_ENTRY_MAX
  // instead of being dropped. These lines also come without a line break, which the scanner must
  // accept.
  pop3_header_line(&scan, ("X-Vesk: " + std::string(400, 'a')).c_str());
  EXPECT_EQ(strlen(pop3_header_result(&scan)), POP3_ENTRY_MAX);
  // Cut at 279 characters on a blank: the entry still ends without one.
  pop3_header_line(&scan, ("X-Vesk: " + std::string(278, 'a') + "  b").c_str());
  // The value has 278 letters, two blanks and a "b", 281 characters. The cut at 279 leaves one
  // blank at the end, and trimming after the cut gives 278. It also replaces the 400-letter value
  // from before.
  EXPECT_EQ(std::string(pop3_header_result(&scan)), std::string(278, 'a'));
}

TEST_F(Pop3, ListsTheAnnouncementsInMessageOrderAndCountsThem) {
  // Five messages, of which the first and fourth count. The third has an X-Vesk line but no
  // X-Mailer, so it must stay out of both the list and the total.
  mailtest::Server server(box({announcement("10.0.0.7+ann@example.test"), PLAIN,
                               "X-Vesk: 10.0.0.9\r\nSubject: no mailer", announcement("10.0.0.8:5000"), PLAIN}));
  EXPECT_EQ(scan(server), 2);
  EXPECT_EQ(entries(), (std::vector<std::string>{"10.0.0.7+ann@example.test", "10.0.0.8:5000"}));
  EXPECT_EQ(place_fake::status(), "Checked mail OK\n2 Address Announcements.");
  const std::vector<std::string> shown = statuses();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "5 messages"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Reading Message Header 5/5"), shown.end());
  for (const std::string& s : shown) EXPECT_EQ(s.find(PASSWORD), std::string::npos) << "password shown: " << s;
  // Waits for the server thread to end. Before that the QUIT line may not be recorded yet, and
  // lines() would return a shorter copy.
  ASSERT_TRUE(server.finished());
  const std::vector<std::string> lines = server.lines();
  EXPECT_EQ(lines[0], "USER bob\r\n");
  EXPECT_EQ(lines[1], std::string("PASS ") + PASSWORD + "\r\n");
  EXPECT_EQ(lines[2], "CAPA\r\n");
  EXPECT_EQ(lines[3], "STAT\r\n");
  // The 0 asks for the header with no lines of the body.
  EXPECT_EQ(lines[4], "TOP 1 0\r\n");
  EXPECT_EQ(lines.back(), "QUIT\r\n");
  EXPECT_EQ(record.sock, -1);
}

// Tells the two clients apart by how many lines the server had received when it sent its first TOP
// answer.
TEST_F(Pop3, TopCommandsArePipelinedOnlyWhenTheServerSaysSo) {
  for (bool pipelining : {true, false}) {
    SCOPED_TRACE(pipelining ? "PIPELINING" : "no CAPA");
    ui_fake::reset();
    // The server answers nothing until it has seen TOP 3: a pipelining client
    // has sent it already, a one-at-a-time client waits for the answers.
    std::vector<Step> script = logged_in(pipelining);
    script.push_back(mailtest::line());
    script.push_back(mailtest::send("+OK 3 300\r\n"));
    // A client that waits for each answer would never get past this step in the pipelining run, as
    // nothing is sent before TOP 3 arrives.
    script.push_back(pipelining ? mailtest::until("TOP 3 0") : mailtest::line());
    std::string answers;
    // All three answers go out in one send. The one-at-a-time client then finds the later ones
    // already waiting when it sends TOP 2 and TOP 3.
    for (int i = 0; i < 3; ++i) answers += "+OK\r\n" + announcement("10.0.0." + std::to_string(i + 1)) + ".\r\n";
    script.push_back(mailtest::send(answers));
    script.push_back(mailtest::until("QUIT"));
    script.push_back(mailtest::send("+OK bye\r\n"));
    mailtest::Server server(script);
    // Makes a client that wrongly waits fail after 2 seconds instead of 5.
    ServerTimeout = 2;
    EXPECT_EQ(scan(server), 3);
    ASSERT_TRUE(server.finished());
    const std::vector<std::string> lines = server.lines();
    const size_t stat = std::find(lines.begin(), lines.end(), "STAT\r\n") - lines.begin();
    // Guards the index below: a scan that broke off early would have left fewer lines.
    ASSERT_LT(stat + 3, lines.size());
    EXPECT_EQ(lines[stat + 1], "TOP 1 0\r\n");
    if (pipelining) {
      EXPECT_EQ(server.lines_before_send(5), stat + 4) << "all three TOPs before the first answer";
    } else {
      EXPECT_EQ(server.lines_before_send(5), stat + 2) << "one TOP, then its answer";
    }
  }
}

// No messages is a good result of 0, not a failure, and the closing status is the same as for a
// full box.
TEST_F(Pop3, AnEmptyBoxIsCheckedOk) {
  mailtest::Server server(box({}));
  EXPECT_EQ(scan(server), 0);
  EXPECT_EQ(place_fake::status(), "Checked mail OK\n0 Address Announcements.");
  EXPECT_TRUE(entries().empty());
}

TEST_F(Pop3, AWrongPasswordLeavesTheServersLineAndNoEntries) {
  mailtest::Server server({mailtest::send("+OK ready\r\n"), mailtest::line(), mailtest::send("+OK\r\n"),
                           mailtest::line(), mailtest::send("-ERR [AUTH] Authentication failed.\r\n")});
  // Broken off with no entries: -1 - 0.
  EXPECT_EQ(scan(server), -1);
  EXPECT_EQ(place_fake::status(), "-ERR [AUTH] Authentication failed.");
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(record.sock, -1);
}

// Entries go to the list as they are found, so a later refusal can not take them back. The third
// TOP is refused after two entries, which gives -1 - 2 = -3.
TEST_F(Pop3, AScanBrokenOffKeepsItsEntriesAndGivesMinusOneMinusN) {
  std::vector<Step> script = logged_in(false);
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("+OK 5 500\r\n"));
  for (int i = 0; i < 2; ++i) {
    script.push_back(mailtest::line());
    script.push_back(mailtest::send("+OK\r\n" + announcement("10.0.0." + std::to_string(i + 1)) + ".\r\n"));
  }
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("-ERR no such message\r\n"));
  mailtest::Server server(script);
  EXPECT_EQ(scan(server), -3);
  EXPECT_EQ(entries(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(place_fake::status(), "-ERR no such message");
  EXPECT_EQ(record.sock, -1);
}

TEST_F(Pop3, AStalledServerIsGivenUpAndTheEntriesFoundStay) {
  ServerTimeout = 1;
  std::vector<Step> script = logged_in(false);
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("+OK 2 200\r\n"));
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("+OK\r\n" + announcement("10.0.0.1") + ".\r\n"));
  script.push_back(mailtest::line());
  // Neither the line nor the header is complete, so the scanner has to give up in the middle of an
  // answer that had begun well.
  script.push_back(mailtest::send("+OK\r\nSubject: half a head"));  // and then nothing
  script.push_back(mailtest::pause_ms(2500));
  mailtest::Server server(script);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(scan(server), -2);
  // The server stays silent for 2500 ms, so a shorter time shows that the client's own limit of 1
  // second ended the wait.
  EXPECT_LT(loopback::elapsed_ms(start), 2400);
  EXPECT_EQ(entries(), std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(place_fake::status(), "The POP3 server stalled:\nno answer within 1 seconds\nreading message header 2");
  EXPECT_EQ(record.sock, -1);
}

TEST_F(Pop3, AHeaderThatNeverEndsIsBoundedAndTheStepShown) {
  // The two shapes press on different limits: lines of 11 bytes run up the line count, lines of
  // 1010 bytes the byte count.
  struct {
    const char* name;
    std::string line;  // repeated without end
  } cases[] = {
      {"many short lines", "X-Junk: a\r\n"},
      {"few long lines", "X-Junk: " + std::string(1000, 'b') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_fake::reset();
    std::vector<Step> script = logged_in(false);
    script.push_back(mailtest::line());
    script.push_back(mailtest::send("+OK 3 300\r\n"));
    script.push_back(mailtest::line());
    // Goes 20000 bytes past the byte limit and never sends the closing dot, so the scanner can not
    // end by reaching the end of the header.
    std::string endless = "+OK\r\n";
    while (endless.size() < static_cast<size_t>(POP3_HEADER_MAX_BYTES) + 20000) endless += c.line;
    script.push_back(mailtest::send(endless));
    script.push_back(mailtest::pause_ms(3000));
    mailtest::Server server(script);
    EXPECT_EQ(scan(server), -1);
    // The step, message 1 of 3, stays in front of the reason, so the user sees which message is at
    // fault.
    EXPECT_EQ(place_fake::status(), "Reading Message Header 1/3\nThe header does not end:\nmore than " +
                                        std::to_string(POP3_HEADER_MAX_LINES) + " lines or " +
                                        std::to_string(POP3_HEADER_MAX_BYTES) + " bytes.");
    EXPECT_EQ(record.sock, -1);
  }
}

TEST_F(Pop3, UnreadableCountAndLineBreaksInTheLoginAreRefused) {
  {
    std::vector<Step> script = logged_in(false);
    script.push_back(mailtest::line());
    // A positive reply without a number: the +OK alone must not be taken for an empty box.
    script.push_back(mailtest::send("+OK mailbox ready\r\n"));
    mailtest::Server server(script);
    EXPECT_EQ(scan(server), -1);
    EXPECT_EQ(place_fake::status(), "Can not read message count");
  }
  {
    mailtest::Server server({});
    // Sent as it is, this password would end the PASS line early and make "DELE 1" a command of
    // its own. It has to be refused before connecting, and the status must not repeat it.
    EXPECT_EQ(scan(server, "pw\r\nDELE 1"), -1);
    EXPECT_FALSE(server.connected());
    EXPECT_EQ(place_fake::status().find("DELE"), std::string::npos);
  }
}

TEST_F(Pop3, NoPasswordSendsNoPass) {
  // No step is meant for PASS: the second line read is answered as CAPA and the third as STAT,
  // where the server then refuses.
  mailtest::Server server({mailtest::send("+OK ready\r\n"), mailtest::line(), mailtest::send("+OK\r\n"),
                           mailtest::line(), mailtest::send("-ERR no CAPA\r\n"), mailtest::line(),
                           mailtest::send("-ERR log in first\r\n")});
  EXPECT_EQ(scan(server, ""), -1);
  EXPECT_EQ(place_fake::status(), "-ERR log in first");
  ASSERT_TRUE(server.finished());
  EXPECT_EQ(server.lines().at(1), "CAPA\r\n");
}

TEST_F(Pop3, CancelEndsTheScanAndKeepsTheEntriesFound) {
  std::vector<Step> script = logged_in(false);
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("+OK 3 300\r\n"));
  script.push_back(mailtest::line());
  script.push_back(mailtest::send("+OK\r\n" + announcement("10.0.0.1") + ".\r\n"));
  script.push_back(mailtest::line());
  script.push_back(mailtest::pause_ms(3000));
  mailtest::Server server(script);
  // The hook runs while the scan waits for the server, the way a click on Cancel would arrive. It
  // sets the status before closing, and the scan must leave that text alone.
  ui_fake::on_pump([&] {
    // Six lines are USER, PASS, CAPA, STAT, TOP 1 and TOP 2, so the first entry is already in the
    // list. The socket check keeps the hook quiet when there is no connection.
    if (record.sock != -1 && server.lines().size() >= 6) {  // TOP 2 sent
      place_status(nullptr, "\nCancelled");
      net_close(&record.sock);
    }
  });
  EXPECT_EQ(scan(server), -2);
  // The hook refers to this test's local server, so it must be gone before the test returns.
  ui_fake::on_pump(nullptr);
  EXPECT_EQ(entries(), std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(place_fake::status(), "\nCancelled");
}
