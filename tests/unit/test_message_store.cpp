// Received messages in the store: each one whole under its header, whatever
// the log level, the order of arrival or what the body says.
#include <string>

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
  EXPECT_EQ(c.line(), "Veskd 0002 c1bf pat\r\n") << "an unwritable log keeps no caller waiting";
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
