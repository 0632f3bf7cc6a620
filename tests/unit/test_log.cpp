// The call log: header lines, what reaches the file, reloading with LogLines
// and the view filter, Save, and calling back from a header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "log/log_menu_ids.h"
#include "log/log_view.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"

namespace {

struct tm make_time(int year, int month, int day, int hour, int minute, int second) {
  // Fields not set below stay zero. The struct counts years from 1900 and months from 0, so March
  // 2024 is stored as 124 and 2.
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

std::string header(const char* category, const char* address, const char* call) {
  // A fixed time makes two calls with the same arguments give the same text, so tests can compare
  // whole lines.
  struct tm t = make_time(2024, 3, 15, 14, 22, 5);
  char line[512];
  log_format_header(line, sizeof line, category, &t, address, call);
  return line;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp() writes the folder's real name
    // over the X's.
    char pattern[] = "/tmp/vesk-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/Vesk.log";
    snprintf(LogsFil, sizeof LogsFil, "%s", path_.c_str());
    // The log's path, limit, filter and list are globals shared by all tests in the program, so
    // each test sets them anew and does not depend on the one before it.
    LogLines = 1000;
    log_view_filter = 0;
    log_truncated = false;
    log_view_clear();
    ui_fake::reset();
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string dir_, path_;
};

}  // namespace

TEST(LogHeader, FieldsArePaddedCutAndInOrder) {
  // The category takes 14 characters, so "FileTransferAndMore" is cut to "FileTransferAn" and
  // "Chat" gets ten spaces. The year has two digits, which makes 2000 "00". The address is padded
  // to 15 characters, and the space after it stays even when the caller is empty.
  struct Case {
    struct tm when;
    const char* category;
    const char* address;
    const char* call;
    const char* expected;
  } cases[] = {
      {make_time(2024, 3, 15, 14, 22, 5), "Chat", "192.168.1.7", "pc1",
       "|- Chat           ---------------| 24/03/15 14:22:05 192.168.1.7     pc1"},
      {make_time(1998, 3, 5, 14, 7, 9), "Message", "10.1.2.3", "pat",
       "|- Message        ---------------| 98/03/05 14:07:09 10.1.2.3        pat"},
      {make_time(2000, 12, 31, 0, 0, 0), "Incoming_Call", "255.255.255.255", "ann@host:99+x",
       "|- Incoming_Call  ---------------| 00/12/31 00:00:00 255.255.255.255 ann@host:99+x"},
      {make_time(2009, 1, 2, 3, 4, 5), "FileTransferAndMore", "1.2.3.4", "",
       "|- FileTransferAn ---------------| 09/01/02 03:04:05 1.2.3.4         "},
  };
  for (const Case& c : cases) {
    char line[512];
    int n = log_format_header(line, sizeof line, c.category, &c.when, c.address, c.call);
    EXPECT_STREQ(line, c.expected);
    EXPECT_EQ(n, static_cast<int>(strlen(c.expected)));
  }
}

TEST(LogHeader, CutToASmallBuffer) {
  struct tm t = make_time(2024, 3, 15, 14, 22, 5);
  char line[20];
  int n = log_format_header(line, sizeof line, "Chat", &t, "1.2.3.4", "pc1");
  // The result is the length actually written, 19 characters and a terminator in 20 bytes, and not
  // the length the whole line would have had, as snprintf() would return.
  EXPECT_EQ(n, 19);
  EXPECT_STREQ(line, "|- Chat           -");
}

TEST(LogHeader, DottedAddressIsInNetworkOrder) {
  CallRecord record{};
  const unsigned char bytes[4] = {192, 168, 1, 7};
  // The bytes are copied in as they lie in memory, so 192 comes first whatever the byte order of
  // the machine.
  memcpy(&record.addr.address, bytes, 4);
  // Room for the longest address, 15 characters, and its terminator.
  char address[16];
  log_dotted_address(&record, address, sizeof address);
  EXPECT_STREQ(address, "192.168.1.7");
}

TEST(LogLines, KindOfEveryPrefixAndOfText) {
  // The whole prefix has to match, dashes and bar included. A category that is not known makes the
  // line plain text, not an error.
  struct Case {
    std::string line;
    int kind;
  } cases[] = {
      {header("Chat", "1.2.3.4", "a"), LOG_CHAT},
      {header("WWW", "1.2.3.4", ""), LOG_WWW},
      {header("Incoming_Call", "1.2.3.4", "a"), LOG_INCOMING},
      {header("FileTransfer", "1.2.3.4", "a"), LOG_FILES},
      {header("Message", "1.2.3.4", "a"), LOG_MESSAGE},
      {header("PopNote", "1.2.3.4", "a"), LOG_POPNOTE},
      {"GET / HTTP/1.0", LOG_VIEW_TEXT},
      {"|- Chat           --------------", LOG_VIEW_TEXT},  // a prefix cut short
      {"|- Other          ---------------| 24/03/15", LOG_VIEW_TEXT},
      {"", LOG_VIEW_TEXT},
  };
  for (const Case& c : cases) EXPECT_EQ(log_line_kind(c.line.c_str()), c.kind) << c.line;
}

TEST(LogLines, ChatAndTextFilterShowsChatHeadersAndText) {
  int filter = LOG_CHAT | LOG_VIEW_TEXT;
  EXPECT_TRUE(log_line_shown(header("Chat", "1.2.3.4", "a").c_str(), filter));
  EXPECT_TRUE(log_line_shown("SMTP SEND: HELO", filter));
  for (const char* other : {"Message", "WWW", "Incoming_Call", "FileTransfer", "PopNote"})
    EXPECT_FALSE(log_line_shown(header(other, "1.2.3.4", "a").c_str(), filter)) << other;
  // A filter of 0 means no filtering, not that nothing is shown.
  EXPECT_TRUE(log_line_shown(header("PopNote", "1.2.3.4", "a").c_str(), 0));
}

TEST(LogLines, ViewMenuTogglesBitsAndAllClears) {
  // These tests have no fixture to reset the filter, so it is cleared here and again at the end.
  log_view_filter = 0;
  EXPECT_TRUE(log_view_checked(LOG_CMD_VIEW_ALL));
  EXPECT_TRUE(log_view_command(LOG_CMD_VIEW_CHAT));
  EXPECT_TRUE(log_view_command(LOG_CMD_VIEW_TEXT));
  EXPECT_EQ(log_view_filter, LOG_CHAT | LOG_VIEW_TEXT);
  EXPECT_FALSE(log_view_checked(LOG_CMD_VIEW_ALL));
  EXPECT_TRUE(log_view_checked(LOG_CMD_VIEW_CHAT));
  EXPECT_FALSE(log_view_checked(LOG_CMD_VIEW_WWW));
  EXPECT_TRUE(log_view_command(LOG_CMD_VIEW_CHAT));  // a second time takes it off
  EXPECT_EQ(log_view_filter, LOG_VIEW_TEXT);
  EXPECT_TRUE(log_view_command(LOG_CMD_VIEW_ALL));
  EXPECT_EQ(log_view_filter, 0);
  // The result tells whether the list has to be loaded again, so choosing All when no bit is set
  // gives false, as does a command that is not about the view.
  EXPECT_FALSE(log_view_command(LOG_CMD_VIEW_ALL));  // nothing changed: no reload
  EXPECT_FALSE(log_view_command(LOG_CMD_SAVE));
  struct {
    int command, bit;
  } bits[] = {{LOG_CMD_VIEW_INCOMING, LOG_INCOMING},
              {LOG_CMD_VIEW_MESSAGES, LOG_MESSAGE},
              {LOG_CMD_VIEW_FILES, LOG_FILES},
              {LOG_CMD_VIEW_POPNOTES, LOG_POPNOTE},
              {LOG_CMD_VIEW_WWW, LOG_WWW}};
  for (auto b : bits) {
    // Commands toggle bits, so each starts from 0; otherwise the bits of earlier commands would
    // add up and the comparison would fail.
    log_view_filter = 0;
    log_view_command(b.command);
    EXPECT_EQ(log_view_filter, b.bit);
  }
  log_view_filter = 0;
}

TEST(LogLines, CallBackTargetFromBothHeaderForms) {
  // The current form has the padded address before the caller, the older form has the caller first
  // and the address in brackets at the end. Targets from the older form keep the space before the
  // bracket, as in "pat ", and a line end is never part of the target.
  struct Case {
    std::string line;
    const char* target;  // nullptr: nothing to call back
  } cases[] = {
      {header("Chat", "192.168.1.7", "pc1"), "pc1"},
      {header("Message", "10.1.2.3", "ann@box:2000+ann@mail.example"), "ann@box:2000+ann@mail.example"},
      {header("Chat", "192.168.1.7", "pc1") + "\r\n", "pc1"},
      {"|- Message        ---------------| 98/03/05 14:07:09 pat (10.1.2.3)", "pat "},
      {"|- Message        ---------------| 98/03/05 14:07:09 pat@host (10.1.2.3)\r", "pat@host "},
      // An older-form line whose caller text is itself an address.
      {"|- Message        ---------------| 98/03/05 14:07:09 10.1.2.3 (10.1.2.3)", "10.1.2.3 "},
      {"|- Message        ---------------| 98/03/05 14:07:09 10.1.2.3 (10.1.2.3)\r\n", "10.1.2.3 "},
      // A current-form line whose caller text ends like the older form.
      {header("Chat", "192.168.1.7", "pc1 (10.0.0.1)"), "pc1 (10.0.0.1)"},
      {header("WWW", "127.0.0.1", ""), nullptr},
      {"GET /index.html HTTP/1.0", nullptr},
      {"|- Message        ---------------| 98/03/05 14:07:09 pat", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char target[1025];
    int n = log_callback_target(c.line.c_str(), target, sizeof target);
    if (c.target) {
      EXPECT_STREQ(target, c.target) << c.line;
      EXPECT_EQ(n, static_cast<int>(strlen(c.target)));
    } else {
      // Without a target the buffer is still emptied, so a caller that ignores the result finds no
      // leftover text.
      EXPECT_EQ(n, 0) << c.line;
      EXPECT_STREQ(target, "");
    }
  }
}

TEST(LogLines, SaveQuestionTakesOneNumberOnly) {
  // Only the first %d is replaced, with its width: "%5d" turns 1000 into five characters with a
  // leading space. %% becomes a single %, while %s, %n and a second %d stay as plain text, so no
  // argument is looked up that was not passed.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Only the last %d lines are shown", "Only the last 1000 lines are shown"},
      {"%5d lines", " 1000 lines"},
      {"100%% sure? %d", "100% sure? 1000"},
      {"%s and %n and %d then %d", "%s and %n and 1000 then %d"},
      {"no number", "no number"},
      {"trailing %", "trailing %"},
  };
  for (const Case& c : cases) {
    char out[256];
    log_format_number(out, sizeof out, c.text, 1000);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
}

TEST_F(LogTest, OnlyTheFirstLineReachesTheFileAndEveryLineTheWindow) {
  // CR LF, a lone LF and a lone CR each end a line, and the empty line between two CR LF pairs is
  // kept in the window. The file gets the first line only, closed with CR LF.
  log_write(1, "GET /%s HTTP/1.0\r\nHost: here\r\n\r\nUser-Agent: x\nlast\rrest", "index.html");
  EXPECT_EQ(read_file(path_), "GET /index.html HTTP/1.0\r\n");
  std::vector<std::string> expected = {"GET /index.html HTTP/1.0", "Host: here", "", "User-Agent: x", "last", "rest"};
  EXPECT_EQ(log_view_lines(), expected);
}

TEST_F(LogTest, WhatStaysOutOfTheFile) {
  // A first argument of 0 keeps the text out of the file and shows it in the window.
  log_write(0, "SMTP RECV: %s", "250 OK");
  // Empty text goes nowhere, not even to the window: the list below holds one line only.
  log_write(1, "%s", "");
  EXPECT_EQ(read_file(path_), "");
  EXPECT_EQ(log_view_lines(), std::vector<std::string>{"SMTP RECV: 250 OK"});
  // Without a path there is no file to write, but the window still gets its second line.
  LogsFil[0] = '\0';
  log_write(1, "kept in the window only");
  EXPECT_EQ(log_view_lines().size(), 2u);
}

TEST_F(LogTest, CallHeaderEndsInCrLf) {
  CallRecord record{};
  const unsigned char bytes[4] = {192, 168, 1, 7};
  memcpy(&record.addr.address, bytes, 4);
  snprintf(record.call, sizeof record.call, "pc1");
  log_call(&record, "Chat");
  std::string text = read_file(path_);
  // Prefix, date, time, padded address, the caller "pc1" and CR LF, with a space before each of
  // the four middle fields: 74 bytes in all.
  ASSERT_EQ(text.size(), 34u + 1 + 8 + 1 + 8 + 1 + 15 + 1 + 3 + 2);
  EXPECT_EQ(text.substr(0, 34), "|- Chat           ---------------|");
  // Offset 52 is just past the time (34 + 1 + 8 + 1 + 8). Date and time come from the clock and
  // are not compared.
  EXPECT_EQ(text.substr(52), " 192.168.1.7     pc1\r\n");
  // The line that was written must also be readable by the call-back code, so a change of the
  // header's layout has to be made on both sides.
  char target[64];
  log_callback_target(log_view_lines().at(0).c_str(), target, sizeof target);
  EXPECT_STREQ(target, "pc1");
}

TEST_F(LogTest, CallTextIsTakenWithinItsCapacity) {
  CallRecord record{};
  // With no terminator in the field, reading has to stop at the field's own size instead of at the
  // first zero byte somewhere behind it.
  memset(record.call, 'x', sizeof record.call);  // no terminator
  snprintf(record.answ, sizeof record.answ, "answer");
  log_call(&record, "Chat");
  std::string line = log_view_lines().at(0);
  // The leading space fixes the count: exactly 279 letters follow it, neither fewer nor more.
  EXPECT_EQ(line.substr(line.size() - 280), " " + std::string(279, 'x'));
}

TEST_F(LogTest, MissingFoldersOfAFreshPathAreMade) {
  // Two levels are missing, so making only the last folder would not be enough. The second write
  // has to add to the file, not replace it.
  std::string fresh = dir_ + "/TMP/deeper/Vesk.log";
  snprintf(LogsFil, sizeof LogsFil, "%s", fresh.c_str());
  log_write(1, "first");
  log_write(1, "second");
  EXPECT_EQ(read_file(fresh), "first\r\nsecond\r\n");
}

TEST_F(LogTest, ReloadShowsTheLastLogLinesAndSetsTruncated) {
  std::string text;
  for (int i = 1; i <= 1500; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
    if (i % 100 == 0) text += "\r\n";  // empty lines are neither counted nor shown
  }
  write_file(path_, text);
  // This line is in the window only. It must be gone after the reload, which replaces the list
  // with what the file holds.
  log_write(0, "written before the reload");
  log_reload();
  std::vector<std::string> lines = log_view_lines();
  ASSERT_EQ(lines.size(), 1000u);
  // Of 1500 lines the last 1000 are kept, so the first one shown is 1500 - 1000 + 1 = 501. The 15
  // empty lines do not shift this.
  EXPECT_EQ(lines.front(), "line 501");
  EXPECT_EQ(lines.back(), "line 1500");
  EXPECT_TRUE(log_truncated);
  EXPECT_TRUE(ui_fake::saw("ui_notify_main"));

  // A limit equal to the number of lines cuts nothing, so the flag has to go back to false even
  // though the file also holds empty lines.
  LogLines = 1500;
  log_reload();
  EXPECT_EQ(log_view_lines().size(), 1500u);
  EXPECT_FALSE(log_truncated);
}

TEST_F(LogTest, ReloadAppliesTheFilterAfterTheLimit) {
  std::string text = header("Chat", "1.1.1.1", "old") + "\r\n" + header("Message", "1.1.1.1", "m") + "\r\n" +
                     "body\r\n" + header("Chat", "1.1.1.1", "new") + "\r\n" + header("WWW", "1.1.1.1", "") +
                     "\r\nGET / HTTP/1.0\n";
  write_file(path_, text);
  // The last four of the six lines are the body, the new chat header, the WWW header and the GET
  // line; the filter then takes out the WWW header and leaves three. Filtering first would have
  // left exactly four lines, the old chat header among them.
  LogLines = 4;  // the old chat header falls out before filtering
  log_view_filter = LOG_CHAT | LOG_VIEW_TEXT;
  log_reload();
  std::vector<std::string> expected = {"body", header("Chat", "1.1.1.1", "new"), "GET / HTTP/1.0"};
  EXPECT_EQ(log_view_lines(), expected);
  EXPECT_TRUE(log_truncated);
}

TEST_F(LogTest, ReloadOfAMissingFileKeepsTheList) {
  log_write(0, "shown");
  // Set by hand, so that the check below proves the reload cleared it although there was no file
  // to read.
  log_truncated = true;
  log_reload();
  EXPECT_FALSE(log_truncated);
  EXPECT_EQ(log_view_lines(), std::vector<std::string>{"shown"});
}

TEST_F(LogTest, SaveAsksWhenTruncatedOrFilteredAndReplacesTheFile) {
  std::string text;
  for (int i = 1; i <= 5; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(path_, text);
  LogLines = 3;
  log_reload();
  ASSERT_TRUE(log_truncated);

  ui_fake::answer("alert_box", ID_NO);
  log_save(nullptr);
  EXPECT_EQ(read_file(path_), text);
  ASSERT_EQ(ui_fake::count("alert_box"), 1u);
  EXPECT_EQ(ui_fake::events_of("alert_box")[0].caption, "Vesk Log");

  ui_fake::reset();
  ui_fake::answer("alert_box", ID_YES);
  log_save(nullptr);
  EXPECT_EQ(read_file(path_), "line 3\r\nline 4\r\nline 5\r\n");

  // A filtered view asks its own question; the second No stops the save.
  ui_fake::reset();
  log_view_filter = LOG_VIEW_TEXT;
  // With this flag off, only the question about the filter can come up, and the count of one below
  // belongs to it.
  log_truncated = false;
  // This line is in the window but not in the file, so a save that went on despite the No would
  // show.
  log_view_add({"extra"});
  ui_fake::answer("alert_box", ID_NO);
  log_save(nullptr);
  EXPECT_EQ(ui_fake::count("alert_box"), 1u);
  EXPECT_EQ(read_file(path_), "line 3\r\nline 4\r\nline 5\r\n");
  log_view_filter = 0;
}

TEST_F(LogTest, SaveWritesNoEmptyLastLine) {
  // The empty line between the two letters is kept and only the one at the end is left out.
  log_view_add({"a", "", "b", ""});
  EXPECT_EQ(log_save(nullptr), 0);
  EXPECT_EQ(read_file(path_), "a\r\n\r\nb\r\n");
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}

TEST_F(LogTest, SaveToAnUnwritablePathFailsAndAnEmptyPathDoesNothing) {
  log_view_add({"a"});
  // A folder cannot be opened for writing, which gives -1 without an alert. An empty path counts
  // as nothing to do and gives 0.
  snprintf(LogsFil, sizeof LogsFil, "%s", dir_.c_str());  // a folder, not a file
  EXPECT_EQ(log_save(nullptr), -1);
  LogsFil[0] = '\0';
  EXPECT_EQ(log_save(nullptr), 0);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}

TEST_F(LogTest, ConcurrentWritersNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each call adds two lines to the window and one to the file. The numbers are repeated in
      // the second line so that a pair torn apart by another writer can be recognised.
      for (int i = 0; i < kLines; ++i) log_write(1, "writer %d line %d\r\nsecond %d %d", t, i, t, i);
    });
  for (auto& th : threads) th.join();

  std::vector<std::string> lines = log_view_lines();
  // Two lines from each of 8 times 200 calls, 3200 in all.
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kThreads * kLines));
  for (size_t i = 0; i < lines.size(); i += 2) {
    // The starting values differ between the two lines, so numbers that were never read cannot
    // pass as equal.
    int t = -1, n = -1, t2 = -2, n2 = -2;
    ASSERT_EQ(sscanf(lines[i].c_str(), "writer %d line %d", &t, &n), 2) << lines[i];
    ASSERT_EQ(sscanf(lines[i + 1].c_str(), "second %d %d", &t2, &n2), 2) << lines[i + 1];
    EXPECT_EQ(t, t2);
    EXPECT_EQ(n, n2);
  }
  // Writes that queue while another writer holds the file go out together:
  // each line once, every writer's lines in its own order, and the file in
  // the window's order.
  std::istringstream file(read_file(path_));
  std::string line;
  int count = 0;
  // For each writer, the number its next line must have; a lost, repeated or swapped line breaks
  // the sequence.
  std::vector<int> next(kThreads, 0);
  while (std::getline(file, line)) {
    int t = -1, n = -1;
    ASSERT_EQ(sscanf(line.c_str(), "writer %d line %d", &t, &n), 2) << line;
    // getline() removes only the LF, so the CR of the line end is still there.
    EXPECT_EQ(line, "writer " + std::to_string(t) + " line " + std::to_string(n) + "\r");
    // Checked before t is used as an index into next.
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(n, next[t]++) << line;
    EXPECT_EQ(line, lines[2 * count] + "\r");
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}
