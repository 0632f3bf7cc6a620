// The messages store: header line, appends under concurrency, loading with
// the counters, marking as read, Save, and calling a sender back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "log/log.h"
#include "notes/message_store.h"
#include "notes/messages.h"
#include "notes/messages_pane.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"

namespace {

// Checks that the pane text, the file named by the global MesgFil and the counters
// messages_received and messages_seen agree after appends, loads and saves. The fixture points
// MesgFil into a new temporary folder and clears the pane and both counters first, because this
// state is global and would carry over from one test to the next. message_header builds a header
// line with a fixed time, so that expected text can be written out byte for byte. The call-back
// tests need no store and work on plain lists of lines.
std::string message_header(const char* call) {
  struct tm t {};
  t.tm_year = 98;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  char line[512];
  log_format_header(line, sizeof line, "Message", &t, "10.1.2.3", call);
  return line;
}

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, not
    // a pointer to a literal.
    char pattern[] = "/tmp/vesk-mesg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/Vesk.vem";
    snprintf(MesgFil, sizeof MesgFil, "%s", path_.c_str());
    messages_pane_clear();
    messages_received = 0;
    messages_seen = 0;
    ui_fake::reset();
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string dir_, path_;
};

// messages_load counts on a thread of its own.
void load_and_count() {
  // Without the wait below, a test could read the counters before the counting thread has set
  // them.
  messages_load();
  while (message_store_counting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(MessagesHeader, ExactLineOfTheStore) {
  EXPECT_EQ(message_header("pat"), "|- Message        ---------------| 98/03/05 14:07:09 10.1.2.3        pat");
  EXPECT_TRUE(messages_is_header(message_header("pat").c_str()));
  // Only the name differs here, so the shape of a line alone does not make it a Message header.
  EXPECT_FALSE(messages_is_header("|- PopNote        ---------------| 98/03/05 14:07:09 10.1.2.3        pat"));
  EXPECT_FALSE(messages_is_header("|- Message        -------"));
}

TEST_F(MessagesTest, HeaderOfACallGoesToPaneAndFile) {
  CallRecord record{};
  const unsigned char bytes[4] = {10, 1, 2, 3};
  memcpy(&record.addr.address, bytes, 4);
  snprintf(record.call, sizeof record.call, "pat");
  messages_header(&record, "Message");
  messages_append(1, "%s", "Hello\r\nsecond line");
  std::string text = read_file(path_);
  // The time is the clock's: check its shape, and every other byte exactly.
  ASSERT_EQ(text.size(), 52u + 1 + 15 + 1 + 3 + 2 + 20);
  // The fixed part has 3 + 15 + 15 + 1 + 1 = 35 characters, so the 17 characters of date and time
  // fill indexes 35 to 51.
  EXPECT_EQ(text.substr(0, 35), "|- Message        ---------------| ");
  int y, mo, d, h, mi, se;
  EXPECT_EQ(sscanf(text.c_str() + 35, "%2d/%2d/%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se), 6);
  // sscanf would also accept a blank in place of a leading zero, so the digits are checked one by
  // one. The indexes left out (37, 40, 43, 46, 49) are the separators.
  for (size_t i : {35u, 36u, 38u, 39u, 41u, 42u, 44u, 45u, 47u, 48u, 50u, 51u})
    EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << i;
  EXPECT_EQ(text.substr(52), " 10.1.2.3        pat\r\nHello\r\nsecond line\r\n");
  EXPECT_EQ(messages_pane_text(), text);
  EXPECT_EQ(messages_count_headers(text.c_str()), 1);
}

TEST_F(MessagesTest, EmptyTextAppendsNothing) {
  // A non-empty text gets a closing CR LF; an empty one must not leave a bare line end behind.
  messages_append(1, "%s", "");
  EXPECT_EQ(messages_pane_text(), "");
  EXPECT_EQ(read_file(path_), "");
}

TEST_F(MessagesTest, WithoutAFileMessagesAreShownButNotKept) {
  MesgFil[0] = '\0';
  messages_append(1, "%s", "only in the pane");
  EXPECT_EQ(messages_pane_text(), "only in the pane\r\n");
  load_and_count();
  EXPECT_EQ(messages_received, 0);
}

TEST_F(MessagesTest, MissingFoldersOfAFreshPathAreMade) {
  // Two folder levels are missing, TMP and new, so making just the last one would not be enough.
  std::string fresh = dir_ + "/TMP/new/Vesk.vem";
  snprintf(MesgFil, sizeof MesgFil, "%s", fresh.c_str());
  messages_append(1, "%s", "not lost");
  EXPECT_EQ(read_file(fresh), "not lost\r\n");
}

TEST_F(MessagesTest, TextBeyondTheCapacityIsCut) {
  std::string big(40000, 'x');
  messages_append(1, "%s", big.c_str());
  std::string text = read_file(path_);
  // One place of the capacity goes to the NUL, and the CR LF is added after the cut, so even a cut
  // entry ends its line.
  EXPECT_EQ(text.size(), static_cast<size_t>(MESSAGES_TEXT_SIZE - 1 + 2));
  EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");
}

TEST_F(MessagesTest, ConcurrentAppendsKeepEveryEntryWhole) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // The same pair of numbers goes into the three lines of an entry, so a line slipped in by
      // another thread shows up as a mismatch.
      for (int i = 0; i < kEntries; ++i)
        messages_append(1, "%s %d %d\r\nbody of %d %d\r\nend of %d %d", "|- Message        ---------------|", t, i, t,
                        i, t, i);
    });
  for (auto& th : threads) th.join();

  for (const std::string& text : {read_file(path_), messages_pane_text()}) {
    std::istringstream in(text);
    std::string a, b, c;
    int entries = 0;
    // getline removes the LF but leaves the CR, which is why the expected lines below end in one.
    while (std::getline(in, a)) {
      ASSERT_TRUE(std::getline(in, b));
      ASSERT_TRUE(std::getline(in, c));
      int t = -1, i = -1;
      ASSERT_EQ(sscanf(a.c_str(), "|- Message        ---------------| %d %d", &t, &i), 2) << a;
      std::string ids = std::to_string(t) + " " + std::to_string(i);
      EXPECT_EQ(b, "body of " + ids + "\r");
      EXPECT_EQ(c, "end of " + ids + "\r");
      ++entries;
    }
    EXPECT_EQ(entries, kThreads * kEntries);
    EXPECT_EQ(messages_count_headers(text.c_str()), kThreads * kEntries);
  }
}

TEST_F(MessagesTest, LoadCountsHeadersAsReadAndANewMessageIsUnreadUntilMarked) {
  // Three lines count: ann, bob and cy. The PopNote header has another name, and the quoted one
  // does not start at the first column. The text ends without a line end on purpose, for the
  // append further down.
  std::string store = message_header("ann") + "\r\nfirst\r\n" + message_header("bob") + "\r\nsecond\r\n\r\n" +
                      "|- PopNote        ---------------| 98/03/05 14:07:09 10.1.2.3        pat\r\nnote\r\n" +
                      "  |- Message        ---------------| quoted, not a header\r\n" + message_header("cy") +
                      "\r\nthird";
  write_file(path_, store);
  // Stale values, to show that a load sets the counters and does not add to them.
  messages_received = 7;
  messages_seen = 2;
  load_and_count();
  EXPECT_EQ(messages_received, 3);
  EXPECT_EQ(messages_seen, 3);
  EXPECT_EQ(messages_pane_text(), store);
  EXPECT_TRUE(ui_fake::saw("ui_notify_main"));

  // What the answering side does for a new message: an entry of its own,
  // after the unfinished last line.
  messages_append(1, "%s", "fourth");
  // Appending leaves the counters alone; whoever takes in a message raises messages_received, and
  // the difference to messages_seen is the number of unread ones.
  messages_received += 1;
  EXPECT_EQ(messages_pane_text(), store + "\r\nfourth\r\n");
  EXPECT_EQ(messages_received - messages_seen, 1);
  ui_fake::reset();
  messages_mark_read();
  EXPECT_EQ(messages_received - messages_seen, 0);
  EXPECT_TRUE(ui_fake::saw("ui_notify_main"));

  // Reverting replaces the pane rather than adding to it.
  load_and_count();
  // The line end put in before "fourth" has also reached the file, or the reloaded text would
  // differ.
  EXPECT_EQ(messages_pane_text(), store + "\r\nfourth\r\n");
}

TEST_F(MessagesTest, UnreadableFileAtLoadLeavesBothCountersZero) {
  messages_received = 4;
  messages_seen = 1;
  snprintf(MesgFil, sizeof MesgFil, "%s/none/Vesk.vem", dir_.c_str());
  // The main window is notified even when nothing could be read, so that it does not go on showing
  // the old numbers.
  load_and_count();
  EXPECT_EQ(messages_received, 0);
  EXPECT_EQ(messages_seen, 0);
  EXPECT_TRUE(ui_fake::saw("ui_notify_main"));
}

TEST_F(MessagesTest, SaveWritesEachLineWithCrLfAndNoExtraEmptyLast) {
  struct Case {
    const char* pane;
    const char* file;
  } cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},   {"a\r\nb", "a\r\nb\r\n"},
      {"a\rb\r", "a\r\nb\r\n"},  // the pane may keep bare CR line ends
      {"a\n\nb\n", "a\r\n\r\nb\r\n"}, {"", ""},
  };
  for (const Case& c : cases) {
    // The cases share one path, so a save that added to the file instead of replacing it would
    // fail from the second case on.
    EXPECT_EQ(messages_save_text(c.pane), 0);
    EXPECT_EQ(read_file(path_), c.file) << c.pane;
  }
  MesgFil[0] = '\0';
  EXPECT_EQ(messages_save_text("a"), -1);
}

TEST_F(MessagesTest, SaveToAnUnwritablePathFails) {
  snprintf(MesgFil, sizeof MesgFil, "%s", dir_.c_str());  // a folder, not a file
  EXPECT_EQ(messages_save_text("a\r\n"), -1);
}

TEST(MessagesCallBack, TargetAndBodyFromAHeaderLine) {
  std::string target, body;
  std::vector<std::string> lines = {message_header("pat"), "Hello", "", "more", "", "", message_header("ann"), "x"};
  ASSERT_TRUE(messages_callback(lines, &target, &body));
  EXPECT_EQ(target, "pat");
  // The empty line between two texts stays, the two before the next header go, and "x" belongs to
  // ann's entry.
  EXPECT_EQ(body, "Hello\r\n\r\nmore");

  lines = {"|- Message        ---------------| 98/03/05 14:07:09 pat (10.1.2.3)", "old body"};
  ASSERT_TRUE(messages_callback(lines, &target, &body));
  // In this form the call stands before the address in parentheses, and the blank ahead of the
  // parenthesis remains part of the target.
  EXPECT_EQ(target, "pat ");
  EXPECT_EQ(body, "old body");

  lines = {message_header("pat")};
  ASSERT_TRUE(messages_callback(lines, &target, &body));
  // A header with nothing below it still succeeds, and the body left from the previous call is
  // cleared.
  EXPECT_EQ(body, "");

  // The header has to be the first line; one further down is not searched for.
  lines = {"Hello", message_header("pat")};
  EXPECT_FALSE(messages_callback(lines, &target, &body));
}

TEST(MessagesCallBack, BodyStopsBeforeTheLimit) {
  std::vector<std::string> lines = {message_header("pat")};
  for (int i = 0; i < 10; ++i) lines.push_back(std::string(4000, 'a' + i));
  std::string target, body;
  ASSERT_TRUE(messages_callback(lines, &target, &body));
  EXPECT_LE(body.size(), 32766u);
  // A line costs 4000 + 2 characters and the last has no CR LF: eight give 32014, nine would give
  // 36016 and pass the limit. Whole lines are dropped, so the body ends with the eighth letter, h.
  EXPECT_EQ(body.size(), 8u * 4002 - 2);
  EXPECT_EQ(body.substr(body.size() - 1), "h");
}
