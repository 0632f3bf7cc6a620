// The greeter: silent and slow callers wait without threads, an endless call
// line is refused, a caller that says what it wants is answered at once, and
// the words of a terminal user reach the chat.
#include <memory>
#include <string>
#include <vector>

#include "calls/answer_port.h"
#include "calls/early_text.h"
#include "calls/greeter.h"
#include "tests/unit/test_listener_support.h"

TEST_F(ListenerTest, SilentCrowdHoldsNoThreadsAndACallerGetsThrough) {
  std::vector<std::unique_ptr<Caller>> crowd;
  for (int i = 0; i < 40; ++i) crowd.push_back(std::make_unique<Caller>(port));
  for (auto& c : crowd) ASSERT_EQ(c->line(), "Veskd 0002 c1bf pat\r\n");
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
