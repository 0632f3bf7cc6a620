// The greeter: silent and slow callers wait without threads, an endless call
// line is refused, a caller that says what it wants is answered at once, and
// the words of a terminal user reach the chat.
#include <memory>
#include <string>
#include <vector>

#include "calls/answer_port.h"
#include "calls/early_text.h"
#include "calls/greeter.h"
#include "calls/net.h"
#include "notes/messages.h"
#include "tests/unit/test_listener_support.h"

TEST_F(ListenerTest, SilentCrowdHoldsNoThreadsAndACallerGetsThrough) {
  std::vector<std::unique_ptr<Caller>> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(std::make_unique<Caller>(port));
  for (auto& c : crowd) ASSERT_EQ(c->line(), "Veskd 0002 c5bf pat\r\n");
  EXPECT_EQ(answer_threads_running(), 0) << "nobody who has said nothing has a thread";

  Caller c(port);
  c.line();
  c.send("Veskc 0002 2 joe\r\n");
  EXPECT_EQ(c.line(), MESSAGE_PROMPT) << "a caller who says what it wants is served at once";
  c.send("through\r\n.\r\n");
  EXPECT_EQ(c.line(), RECEIVED_OK);
  crowd.clear();
  EXPECT_TRUE(loopback::wait_until([] { return active_calls.load() == 0; }));
}

TEST_F(ListenerTest, CallLineWithoutAnEndIsRefusedAndAReadyLineIsNotOverread) {
  Caller endless(port);
  endless.line();
  endless.send(std::string(GREETER_LINE_MAX + 200, 'V'));
  EXPECT_EQ(endless.rest(), "") << "refused without a word";
  EXPECT_EQ(answer_threads_running(), 0);

  // What follows the call line is left for the service that reads it.
  Caller c(port);
  c.line();
  c.send("Veskc 0002 2 joe\r\nearly body\r\n.\r\n");
  EXPECT_EQ(c.line(), MESSAGE_PROMPT);
  EXPECT_EQ(c.line(), RECEIVED_OK);
  ASSERT_TRUE(all_answered());
  EXPECT_NE(loopback::Scratch::contents(MesgFil).find("early body\r\n"), std::string::npos);
}

// A plain terminal user's first line (Telnet options and all) is no call
// line: it becomes the chat's first remote text instead of being thrown away.
TEST_F(ListenerTest, TerminalUsersFirstLineIsHandedToTheChat) {
  std::string early;
  calls_fake::on_chat([&](CallRecord* r) {
    char text[EARLY_TEXT_MAX + 1];
    int n = early_text_take(r, text, sizeof text);
    early.assign(text, static_cast<size_t>(n));
  });
  ui_fake::answer("incoming_call_dialog", ANSWER_CHAT);
  Caller c(port);
  c.line();
  c.send("\xff\xfd\x03hello, anybody?\r\n");
  EXPECT_EQ(c.line(), WILL_CHAT);
  EXPECT_EQ(c.line(), READY);
  c.rest();
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(early, "\xff\xfd\x03hello, anybody?\r\n");
}

TEST(EarlyText, KeptUpToItsLimitTakenOnceAndDropped) {
  CallRecord a{};
  CallRecord b{};
  early_text_keep(&a, "one ", 4);
  early_text_keep(&a, "two", 3);
  early_text_keep(&b, std::string(EARLY_TEXT_MAX + 10, 'x').c_str(), EARLY_TEXT_MAX + 10);
  char out[EARLY_TEXT_MAX + 1];
  EXPECT_EQ(early_text_take(&a, out, sizeof out), 7);
  EXPECT_STREQ(out, "one two");
  EXPECT_EQ(early_text_take(&a, out, sizeof out), 0) << "taken once";
  early_text_drop(&b);
  EXPECT_EQ(early_text_take(&b, out, sizeof out), 0);
}

// A caller who typed more than is kept and then hung up is seen gone at the
// next look, not after a tick for every 4 KB behind it.
TEST(EarlyText, BeyondItsLimitIsDroppedSoAHangUpBehindItIsSeen) {
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  CallRecord record{};
  record.sock = pair.ours;
  pair.send(std::string(EARLY_TEXT_MAX * 5, 't'));
  pair.close_peer();
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(record.sock, &n) == 0 && n >= static_cast<uint32_t>(EARLY_TEXT_MAX * 5);
  }));
  early_text_absorb(&record);
  EXPECT_EQ(net_poll(&record.sock), NET_POLL_GONE);
  char out[EARLY_TEXT_MAX + 1];
  EXPECT_EQ(early_text_take(&record, out, sizeof out), EARLY_TEXT_MAX) << "the first 4 KB are kept";
  pair.ours = record.sock;
}

// Callers who trickle their bodies wait in the greeter: they hold no thread,
// and honest callers meanwhile leave their messages.
TEST_F(ListenerTest, SlowBodiesHoldNoThreadsAndHonestCallersGetThrough) {
  std::vector<std::unique_ptr<Caller>> slow;
  for (int i = 0; i < 60; ++i) {
    slow.push_back(std::make_unique<Caller>(port));
    slow.back()->line();
    slow.back()->send("Veskc 0002 2 slow\r\nthe first words");
    EXPECT_EQ(slow.back()->line(), MESSAGE_PROMPT);
  }
  EXPECT_EQ(answer_threads_running(), 0) << "nobody who is still typing has a thread";
  for (int i = 0; i < 10; ++i) {
    Caller c(port);
    c.line();
    c.send("Veskc 0002 8002 honest\r\n");
    EXPECT_EQ(c.line(), MESSAGE_PROMPT);
    c.send("honest " + std::to_string(i) + "\r\n.\r\n");
    EXPECT_EQ(c.line(), RECEIVED_OK) << i;
  }
  slow.clear();
}

// More callers at once than there are answering threads: the complete calls
// wait for a thread, and every one is acknowledged and stored once.
TEST_F(ListenerTest, ACrowdAtOnceIsAcknowledgedAndStoredOnce) {
  constexpr int CROWD = 120;
  std::vector<std::unique_ptr<Caller>> crowd;
  for (int i = 0; i < CROWD; ++i) crowd.push_back(std::make_unique<Caller>(port));
  for (int i = 0; i < CROWD; ++i) {
    crowd[i]->line();
    crowd[i]->send("Veskc 0002 8002 c" + std::to_string(i) + "\r\nbody of caller " + std::to_string(i) + "\r\n.\r\n");
  }
  for (int i = 0; i < CROWD; ++i) {
    EXPECT_EQ(crowd[i]->line(), MESSAGE_PROMPT) << i;
    EXPECT_EQ(crowd[i]->line(), RECEIVED_OK) << i;
  }
  crowd.clear();
  ASSERT_TRUE(all_answered());
  const std::string store = loopback::Scratch::contents(MesgFil);
  EXPECT_EQ(messages_count_headers(store.c_str()), CROWD);
  for (int i = 0; i < CROWD; ++i) {
    const std::string body = "body of caller " + std::to_string(i) + "\r\n";
    const size_t at = store.find(body);
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_EQ(store.find(body, at + 1), std::string::npos) << i;
  }
}
