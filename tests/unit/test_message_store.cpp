// Received messages in the store: each one whole under its header, whatever
// the log level, the order of arrival or what the body says.
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "notes/message_store.h"
#include "notes/messages.h"
#include "tests/unit/test_listener_support.h"

// A slow body no longer leaves its header alone in the store while a second
// message arrives: each header is followed by its own body.
TEST_F(ListenerTest, TwoMessagesAtOnceNeverInterleave) {
  Caller slow(port);
  slow.line();
  slow.send("Veskc 0002 8002 ann\r\n");
  EXPECT_EQ(slow.line(), MESSAGE_PROMPT);
  slow.send("first half of A, ");
  Caller quick(port);
  quick.line();
  quick.send("Veskc 0002 8002 bob\r\n");
  EXPECT_EQ(quick.line(), MESSAGE_PROMPT);
  quick.send("all of B\r\n.\r\n");
  EXPECT_EQ(quick.line(), RECEIVED_OK);
  slow.send("second half of A\r\n.\r\n");
  EXPECT_EQ(slow.line(), RECEIVED_OK);
  ASSERT_TRUE(all_answered());

  std::string store = loopback::Scratch::contents(MesgFil);
  size_t b = store.find("bob@");
  size_t a = store.find("ann@");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_EQ(store.find("all of B"), store.find("\r\n", b) + 2) << store;
  EXPECT_EQ(store.find("first half of A, second half of A"), store.find("\r\n", a) + 2) << store;
}

// With no header bits in LogLevel the messages file still gets every header;
// a body line that looks like a header is stored so that it cannot read as one.
TEST_F(ListenerTest, EveryMessageHasItsHeaderAndNoBodyForgesOne) {
  LogLevel = 0;
  const int received = messages_received.load();
  Caller c(port);
  c.line();
  c.send("Veskc 0002 8002 eve\r\n");
  c.line();
  c.send("hi\r\n|- Message        ---------------| 24/01/01 10:00:00 10.9.9.9        mallory\r\nbye\r\n.\r\n");
  EXPECT_EQ(c.line(), RECEIVED_OK);
  ASSERT_TRUE(all_answered());

  std::string store = loopback::Scratch::contents(MesgFil);
  EXPECT_EQ(store.rfind("|- Message        ---------------| ", 0), 0u) << store;
  EXPECT_EQ(messages_count_headers(store.c_str()), 1) << store;
  EXPECT_NE(store.find("\r\n |- Message        ---------------| 24/01/01"), std::string::npos) << store;
  EXPECT_EQ(messages_received.load(), received + 1);
  messages_load();
  ASSERT_TRUE(loopback::wait_until([] { return !message_store_counting(); }));
  EXPECT_EQ(messages_received.load(), 1) << "a reload counts what arrived";
  EXPECT_EQ(loopback::Scratch::contents(LogsFil), "") << "the log keeps to its level";
}

// A message that could not be written to the messages file is not reported
// to its sender as received.
TEST_F(ListenerTest, MessageThatCouldNotBeStoredIsNotAcknowledged) {
  const std::string blocker = scratch.file("plain-file");
  FILE* f = fopen(blocker.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  snprintf(MesgFil, sizeof MesgFil, "%s/Vesk.vem", blocker.c_str());
  snprintf(LogsFil, sizeof LogsFil, "%s/Vesk.log", blocker.c_str());
  LogLevel = 3;
  Caller c(port);
  EXPECT_EQ(c.line(), "Veskd 0002 c5bf pat\r\n") << "an unwritable log keeps no caller waiting";
  c.send("Veskc 0002 8002 joe\r\n");
  EXPECT_EQ(c.line(), MESSAGE_PROMPT);
  c.send("lost?\r\n.\r\n");
  EXPECT_EQ(c.rest(), "") << "no OK for a message the store could not keep";
  ASSERT_TRUE(all_answered());
  EXPECT_FALSE(ui_fake::saw("alert_box")) << "and no box on the answering thread";
  EXPECT_FALSE(ui_fake::saw("alertf"));
}

TEST(MessagesEscapeBody, EveryLineThatStartsLikeAHeaderGetsABlank) {
  struct Case {
    const char* body;
    const char* stored;
  };
  const Case cases[] = {
      {"|- Message", " |- Message"},
      {"a\r\n|- x\r\n", "a\r\n |- x\r\n"},
      {"a\r|- x", "a\r |- x"},  // a lone CR ends a line in the pane
      {"a\n|- x", "a\n |- x"},
      {"a |- x\r\n|-x", "a |- x\r\n|-x"},  // not at a line start, or no blank after the dash
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(messages_escape_body(c.body), c.stored) << c.body;
}

namespace {

// What the other side has not acknowledged yet of what was sent.
int bytes_unacknowledged(int32_t s) {
  int n = -1;
  return ioctl(s, SIOCOUTQ, &n) == 0 ? n : -1;
}

// Ends a connection with a reset, as a caller's crash or a cut line does.
void reset_connection(int32_t s) {
  linger at_once{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close(s);
}

}  // namespace

// A body that ends without its terminator is kept, marked, and not
// acknowledged; a NUL inside one is kept visibly; a body past the largest a
// copy sends keeps 32,767 characters and says so.
TEST_F(ListenerTest, CutAndBrokenBodiesAreMarkedNeverPassedOff) {
  {
    Caller c(port);
    c.line();
    c.send("Veskc 0002 8002 eve\r\n");
    EXPECT_EQ(c.line(), MESSAGE_PROMPT);
    c.send("half a tho");
    ASSERT_TRUE(loopback::wait_until([&] { return bytes_unacknowledged(c.sock) == 0; }));
    reset_connection(c.sock);
    c.sock = -1;
  }
  const std::string marked = std::string("half a tho\r\n") + BODY_BROKEN_MARK + "\r\n";
  EXPECT_TRUE(loopback::wait_until([&] {
    return loopback::Scratch::contents(MesgFil).find(marked) != std::string::npos;
  })) << loopback::Scratch::contents(MesgFil);

  Caller nul(port);
  nul.line();
  nul.send("Veskc 0002 8002 eve\r\n");
  nul.line();
  nul.send(std::string("before\0after\r\n.\r\n", 17));
  EXPECT_EQ(nul.line(), RECEIVED_OK);
  Caller big(port);
  big.line();
  big.send("Veskc 0002 8002 eve\r\n");
  big.line();
  big.send(std::string(40000, 'q') + "\r\n.\r\n");
  EXPECT_EQ(big.line(), "Veskd: message too long, only the first 32767 characters were kept.\r\n");
  ASSERT_TRUE(all_answered());
  const std::string store = loopback::Scratch::contents(MesgFil);
  EXPECT_NE(store.find(std::string("before") + BODY_NUL_MARK + "after\r\n"), std::string::npos);
  EXPECT_NE(store.find(std::string(32767, 'q') + "\r\n"), std::string::npos);
  EXPECT_EQ(store.find(std::string(32768, 'q')), std::string::npos);
  EXPECT_EQ(messages_count_headers(store.c_str()), 3);
}

TEST(BodyStoredText, MarksWhatDidNotEndWellAndShowsNuls) {
  struct Case {
    std::string body;
    BodyEnd how;
    std::string kept;
  } cases[] = {
      {"hello\r\n", BODY_COMPLETE, "hello\r\n"},
      {std::string("a\0b", 3), BODY_COMPLETE, std::string("a") + BODY_NUL_MARK + "b"},
      {"half", BODY_BROKEN, std::string("half\r\n") + BODY_BROKEN_MARK + "\r\n"},
      {"line\r\n", BODY_TIMED_OUT, std::string("line\r\n") + BODY_SILENT_MARK + "\r\n"},
      {"start", BODY_CUT, "start"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(body_stored_text(c.body.data(), static_cast<int>(c.body.size()), c.how), c.kept) << c.body;
}

TEST(BodyFit, TheLargestBodyACopySendsIsWholeAndOneMoreIsCut) {
  struct Case {
    int length;
    bool line_end;
    BodyEnd how;
    int kept;
    BodyEnd after;
  } cases[] = {
      {32767, false, BODY_COMPLETE, 32767, BODY_COMPLETE}, {32769, true, BODY_COMPLETE, 32769, BODY_COMPLETE},
      {32768, false, BODY_COMPLETE, 32767, BODY_CUT},      {32772, false, BODY_CUT, 32767, BODY_CUT},
      {32772, false, BODY_BROKEN, 32767, BODY_BROKEN},     {10, false, BODY_CUT, 10, BODY_CUT},
  };
  for (const Case& c : cases) {
    std::string body(static_cast<size_t>(c.length), 'f');
    if (c.line_end) body.replace(body.size() - 2, 2, "\r\n");
    int length = c.length;
    BodyEnd how = c.how;
    body_fit(body.data(), &length, &how);
    EXPECT_EQ(length, c.kept) << c.length;
    EXPECT_EQ(how, c.after) << c.length;
  }
}
