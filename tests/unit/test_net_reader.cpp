// The line reader on real loopback sockets: line ends, over-long lines under
// each rule, lines split across receives, the hand-over to bulk reads, and
// the ends of a connection.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "calls/net_reader.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

using loopback::Pair;

namespace {

// Drives net_reader_line and net_reader_take over connected loopback sockets. A table of cases
// sends its pieces from a second thread while the test thread reads the expected lines one by one;
// the other tests each set up one situation by hand. Before reading, a test binds the reader to a
// socket variable by address, so a close by the reader or from the pump shows up in that variable.
// The last argument of net_reader_line decides whether waiting pumps the UI, which is where the
// tests hook in.
constexpr NetLineRule LF_STRIP = {NET_END_LF, NET_LONG_DROP, true};
constexpr NetLineRule LF_KEEP = {NET_END_LF, NET_LONG_DROP, false};
constexpr NetLineRule CRLF_STRIP = {NET_END_CRLF, NET_LONG_DROP, true};
// Cutting loses the line end even though this rule keeps line ends: "0123456789\n" in a capacity
// of 8 gives "0123456", and the rest up to and including the LF is thrown away.
constexpr NetLineRule CUT_KEEP = {NET_END_LF, NET_LONG_CUT, false};
constexpr NetLineRule REFUSE_KEEP = {NET_END_LF, NET_LONG_REFUSE, false};

struct Line {
  NetLineResult result;
  // Not compared for NET_LINE_TOO_LONG, so the empty text in that case states nothing.
  std::string text;
};

struct Case {
  const char* name;
  std::vector<std::string> pieces;  // each sent once the reader has taken the one before
  bool close_after;
  NetLineRule rule;
  // Counts the terminating zero, so 8 leaves room for 7 characters, a kept line end among them. It
  // must not exceed the size of the fixture's out buffer.
  int capacity;
  std::vector<Line> lines;
};

// With a capacity of 8 the drop rule works in steps of 7: "0123456" fills the room without a line
// end and is dropped, then "789\n" is returned. "012345\n" is exactly 7 characters with its LF, so
// it comes back whole.
const Case CASES[] = {
    {"strip takes CR LF or LF off",
     {"RING!\r\n\nlast\n"},
     false,
     LF_STRIP,
     1024,
     {{NET_LINE_OK, "RING!"}, {NET_LINE_OK, ""}, {NET_LINE_OK, "last"}}},
    {"the line end is kept",
     {"Veskd 0002 81bf joe\r\nRING!\r\n"},
     false,
     LF_KEEP,
     1024,
     {{NET_LINE_OK, "Veskd 0002 81bf joe\r\n"}, {NET_LINE_OK, "RING!\r\n"}}},
    {"CR LF ends a line, a lone LF is text",
     {"a\nb\r\nc\r\n"},
     false,
     CRLF_STRIP,
     1024,
     {{NET_LINE_OK, "a\nb"}, {NET_LINE_OK, "c"}}},
    {"a line split across receives",
     {"Veskd 00", "02 81bf", " pat\r\n"},
     false,
     LF_STRIP,
     1024,
     {{NET_LINE_OK, "Veskd 0002 81bf pat"}}},
    {"CR and LF in different receives",
     {"a\r", "\nb\r\n"},
     false,
     CRLF_STRIP,
     1024,
     {{NET_LINE_OK, "a"}, {NET_LINE_OK, "b"}}},
    {"drop: a full room is dropped, the tail is the line",
     {"0123456789\nnext\n"},
     false,
     LF_KEEP,
     8,
     {{NET_LINE_OK, "789\n"}, {NET_LINE_OK, "next\n"}}},
    {"drop: exactly the room goes, then the line",
     {std::string(7, 'x') + "next\n"},
     false,
     LF_KEEP,
     8,
     {{NET_LINE_OK, "next\n"}}},
    {"drop: a line that fills the room exactly is whole",
     {"012345\nnext\n"},
     false,
     LF_KEEP,
     8,
     {{NET_LINE_OK, "012345\n"}, {NET_LINE_OK, "next\n"}}},
    {"cut: the rest of the line is skipped",
     {"0123456789\nnext\n"},
     false,
     CUT_KEEP,
     8,
     {{NET_LINE_OK, "0123456"}, {NET_LINE_OK, "next\n"}}},
    {"cut across receives",
     {"01234", "56789", "\nnext\n"},
     false,
     CUT_KEEP,
     8,
     {{NET_LINE_OK, "0123456"}, {NET_LINE_OK, "next\n"}}},
    {"refuse: an over-long line ends the read", {"012345678\n"}, false, REFUSE_KEEP, 8, {{NET_LINE_TOO_LONG, ""}}},
    {"the end after half a line gives the half, then the end",
     {"half a li"},
     true,
     LF_KEEP,
     1024,
     {{NET_LINE_LAST, "half a li"}, {NET_LINE_ENDED, ""}, {NET_LINE_ENDED, ""}}},
    {"the end after whole lines", {"one\n"}, true, LF_STRIP, 1024, {{NET_LINE_OK, "one"}, {NET_LINE_ENDED, ""}}},
};

bool taken(int32_t ours) {
  // Starts at 1 so that a zero can come only from sock_pending itself. A failing call counts as
  // not taken.
  uint32_t n = 1;
  return sock_pending(ours, &n) == 0 && n == 0;
}

// Sends the text and waits until all of it is waiting in our socket.
bool arrived(const Pair& pair, const std::string& text) {
  pair.send(text);
  // Without this wait a receive could find just part of the text, and a check such as "one
  // receive" would depend on timing. The size must match exactly, so nothing else may be unread in
  // the socket.
  return loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(pair.ours, &n) == 0 && n == text.size();
  });
}

// The pump hooks capture locals of the test body by reference, so the fake is reset after the body
// as well as before it.
struct NetReaderTest : ::testing::Test {
  void SetUp() override { ui_fake::reset(); }
  void TearDown() override { ui_fake::reset(); }
  Pair pair;
  NetReader reader;
  char out[1025] = {};
};

}  // namespace

TEST_F(NetReaderTest, Cases) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.name);
    // A pair of its own for each case, because a case may end with its connection closed.
    Pair p;
    ASSERT_TRUE(p.ok());
    net_reader_init(&reader, &p.ours, true);
    const int32_t ours = p.ours;  // the reader may close p.ours; the peer only looks at it
    std::thread peer([&] {
      for (const std::string& piece : c.pieces) {
        p.send(piece);
        // Keeps the next piece from joining this one. Otherwise "a\r" and "\nb\r\n" could arrive
        // in one receive and the split line end would go untested.
        loopback::wait_until([&] { return taken(ours); });
      }
      if (c.close_after) p.close_peer();
    });
    for (const Line& want : c.lines) {
      // Starts at -1 so that a read which never sets the length cannot pass for an empty line.
      int length = -1;
      EXPECT_EQ(net_reader_line(&reader, c.rule, out, c.capacity, &length, net_deadline(5), false), want.result);
      if (want.result != NET_LINE_TOO_LONG) {
        EXPECT_EQ(std::string(out, static_cast<size_t>(length)), want.text);
        EXPECT_EQ(out[length], '\0');
      }
      if (want.result == NET_LINE_ENDED) {
        // The peer's orderly close is reported as SOCK_ESHUTDOWN, while a socket closed on our
        // side gives SOCK_ENOTSOCK, as the cancel test below expects.
        EXPECT_EQ(sock_last_error(), SOCK_ESHUTDOWN);
      }
      // The "half a li" case reads past the end twice: its last read starts with SOCK_ENOTSOCK set
      // here and must still report SOCK_ESHUTDOWN.
      sock_set_last_error(SOCK_ENOTSOCK);  // an older error must not be what a later end reports
    }
    // The thread uses p, c and ours by reference, so it has to finish before this pass of the loop
    // ends.
    peer.join();
    if (c.pieces.size() > 1) {
      // A lower bound, since one piece may take more than one receive.
      EXPECT_GE(reader.receives, static_cast<long long>(c.pieces.size()));
    }
  }
}

TEST_F(NetReaderTest, BytesPastTheLineGoToTheNextReaderInOrder) {
  ASSERT_TRUE(pair.ok());
  const std::string sent = "Veskd: Ready to chat now.\r\nfirst typed";
  ASSERT_TRUE(arrived(pair, sent));
  net_reader_init(&reader, &pair.ours, true);
  int length = 0;
  ASSERT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, net_deadline(5), false), NET_LINE_OK);
  EXPECT_EQ(reader.receives, 1) << "one receive, not one per byte";
  char rest[64] = {};
  EXPECT_EQ(net_reader_take(&reader, rest, 5), 5);
  // After "first" there are 59 bytes left in rest; asking for 58 keeps the last one zero for the
  // string compare. The reader holds just " typed" and returns those 6 without waiting for more.
  EXPECT_EQ(net_reader_take(&reader, rest + 5, sizeof rest - 6), 6);
  EXPECT_STREQ(rest, "first typed");
  EXPECT_EQ(net_reader_take(&reader, rest, sizeof rest), 0);
  pair.send(" later");
  EXPECT_EQ(net_recv(&pair.ours, rest, sizeof rest - 1, NET_BULK, 0, 5), 6);
  // rest still held "first typed", so this equality also needs net_recv to put a zero after its 6
  // bytes.
  EXPECT_STREQ(rest, " later");
}

TEST_F(NetReaderTest, ExactReadingLeavesWhatFollowsTheLineInTheSocket) {
  ASSERT_TRUE(pair.ok());
  const std::string sent = "Veskd: Ready to chat now.\r\nraw bytes";
  ASSERT_TRUE(arrived(pair, sent));
  net_reader_init(&reader, &pair.ours, true);
  reader.exact = true;
  int length = 0;
  ASSERT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, net_deadline(5), false), NET_LINE_OK);
  EXPECT_STREQ(out, "Veskd: Ready to chat now.\r\n");
  // With exact set the reader has nothing left over to hand out, and the 9 bytes of "raw bytes"
  // come straight from the socket below.
  EXPECT_EQ(net_reader_take(&reader, out, sizeof out), 0);
  EXPECT_EQ(net_recv(&pair.ours, out, 1023, NET_BULK, 0, 5), 9);
  EXPECT_STREQ(out, "raw bytes");
}

TEST_F(NetReaderTest, DeadlineMidLineGivesWhatCameAndKeepsTheSocket) {
  ASSERT_TRUE(pair.ok());
  net_reader_init(&reader, &pair.ours, true);
  ASSERT_TRUE(arrived(pair, "half"));
  int pumps = 0;
  ui_fake::on_pump([&] { ++pumps; });
  int length = 0;
  const long long deadline = net_deadline(1);
  EXPECT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, deadline, true), NET_LINE_TIMEOUT);
  EXPECT_STREQ(out, "half");
  EXPECT_GE(pumps, 2) << "pumped in slices while waiting";
  // A timeout is not an end of the connection: the socket stays open although the reader was told
  // it may close it.
  EXPECT_NE(pair.ours, -1);
  pair.send("next\n");
  EXPECT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, net_deadline(5), false), NET_LINE_OK);
  // "half" was handed out with the timeout and is gone from the reader, so the next line is not
  // "halfnext\n".
  EXPECT_STREQ(out, "next\n");
}

TEST_F(NetReaderTest, CancelByClosingTheSocketInThePump) {
  ASSERT_TRUE(pair.ok());
  net_reader_init(&reader, &pair.ours, true);
  int calls = active_calls.load();
  ui_fake::on_pump([&] { net_close(&pair.ours); });
  int length = 0;
  EXPECT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, net_deadline(30), true), NET_LINE_ENDED);
  EXPECT_EQ(sock_last_error(), SOCK_ENOTSOCK);
  // The close in the hook lowers the count by one. A second close by the reader would lower it
  // again.
  EXPECT_EQ(active_calls.load(), calls - 1);
}

TEST_F(NetReaderTest, AReaderThatDoesNotCloseLeavesTheSocketToItsOwner) {
  ASSERT_TRUE(pair.ok());
  // The reader gets the address of this copy, so comparing it with pair.ours afterwards shows
  // whether the reader closed it and overwrote the variable.
  int32_t sock = pair.ours;
  net_reader_init(&reader, &sock, false);
  int calls = active_calls.load();
  pair.close_peer();
  int length = 0;
  EXPECT_EQ(net_reader_line(&reader, LF_KEEP, out, sizeof out, &length, net_deadline(5), false), NET_LINE_ENDED);
  EXPECT_EQ(sock, pair.ours);
  EXPECT_EQ(active_calls.load(), calls);
}
