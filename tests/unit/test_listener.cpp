// The listener and the handshake of an answered call, over loopback.
#include <gtest/gtest.h>

#include <string>

#include "calls/answer.h"
#include "calls/listener.h"
#include "core/settings.h"
#include "tests/unit/test_listener_support.h"

TEST_F(ListenerTest, GreetingWithDefaultsOffersEverything) {
  Caller c(port);
  EXPECT_EQ(c.line(), "Veskd 0002 c5bf pat\r\n");
}

TEST_F(ListenerTest, GreetingNamesTheProgramWithoutShowUserOrLoginName) {
  ServerShowUser = 0;
  {
    // The block ends this caller before the settings change for the next one.
    Caller c(port);
    EXPECT_EQ(c.line(), "Veskd 0002 c5bf Vesk\r\n");
  }
  ServerShowUser = 1;
  // An empty login name falls back to the program's name even though showing the user is on.
  login_name[0] = '\0';
  Caller c(port);
  EXPECT_EQ(c.line(), "Veskd 0002 c5bf Vesk\r\n");
}

TEST_F(ListenerTest, EveryServiceOffCloses_AChatRequestWithoutAWord) {
  // With the five services off the greeting loses the bits 0x04af: 0xc5bf becomes 0xc110. The
  // caller asks for a chat all the same and has to get neither text nor dialog.
  ServerChat = ServerMessage = ServerPopnote = ServerPutFile = ServerGetFile = 0;
  Caller c(port);
  EXPECT_EQ(c.line(), "Veskd 0002 c110 pat\r\n");
  c.send("Veskc 0002 8001 joe\r\n");
  EXPECT_EQ(c.rest(), "");
  EXPECT_FALSE(ui_fake::saw("incoming_call_dialog"));
}

TEST_F(ListenerTest, MessageIsPromptedStoredAfterItsHeaderAndAcknowledged) {
  // The counter is global and other tests may have raised it, so only the difference is checked.
  int received = messages_received.load();
  Caller c(port);
  EXPECT_EQ(c.line(), "Veskd 0002 c5bf pat\r\n");
  c.send("Veskc 0002 2 joe\r\n");
  EXPECT_EQ(c.line(), MESSAGE_PROMPT);
  // The line with a single dot ends the message and is not part of it: the store check below finds
  // "hello" without the dot.
  c.send("hello\r\n.\r\n");
  EXPECT_EQ(c.line(), RECEIVED_OK);
  EXPECT_EQ(c.rest(), "") << "the callee hangs up";
  // The store, the log and the recorded events are written by the answering side, so they are
  // looked at only after this has held.
  ASSERT_TRUE(all_answered());

  std::string store = loopback::Scratch::contents(MesgFil);
  const std::string prefix = "|- Message        ---------------| ";
  ASSERT_EQ(store.rfind(prefix, 0), 0u) << store;
  size_t header_end = store.find("\r\n");
  ASSERT_NE(header_end, std::string::npos);
  std::string header = store.substr(0, header_end);
  // The address is padded to 15 characters and followed by one space, which makes seven spaces
  // after the 9 characters of 127.0.0.1. The caller sent only "joe"; what follows the @ is left
  // open.
  EXPECT_NE(header.find(" 127.0.0.1       joe@"), std::string::npos) << header;
  EXPECT_EQ(store.substr(header_end + 2), "hello\r\n\r\n") << "the body, then the store's own line end";
  EXPECT_EQ(messages_received.load(), received + 1);
  EXPECT_NE(loopback::Scratch::contents(LogsFil).find("|- Message        ---------------|"), std::string::npos);
  EXPECT_EQ(std::string(recent_calls[0]).rfind("joe@", 0), 0u);
  EXPECT_TRUE(ui_fake::saw("ui_play_sound", "mesgin.wav"));
  auto shows = ui_fake::events_of("answer_show_messages");
  // Exactly two events, in this order: indexing below depends on the size being checked first.
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(shows[0].value, 2);  // MesgFlash: minimised
  EXPECT_EQ(shows[1].value, 1);  // MesgPopup: restored
}

TEST_F(ListenerTest, PopnoteIsHandedToTheMainWindow) {
  // With these two bits set the log has to hold both a header for the call and one for the
  // popnote, the call's first.
  LogLevel = 0x01 | 0x10;
  Caller c(port);
  c.line();
  c.send("Veskc 0002 8080 Vesk+x\r\n");
  EXPECT_EQ(c.line(), POPNOTE_PROMPT);
  c.send("see you\r\nat noon.\r\n.\r\n");
  EXPECT_EQ(c.line(), RECEIVED_OK);
  ASSERT_TRUE(all_answered());
  auto notes = ui_fake::events_of("popnote");
  ASSERT_EQ(notes.size(), 1u);
  // The line ends inside the text are kept, and the closing dot is dropped.
  EXPECT_EQ(notes[0].text, "see you\r\nat noon.\r\n");
  EXPECT_EQ(notes[0].caption.find("Vesk"), std::string::npos) << "the program's name is not a caller";
  EXPECT_NE(notes[0].caption.find("+x"), std::string::npos);
  EXPECT_FALSE(ui_fake::saw("answer_show_messages"));
  std::string log = loopback::Scratch::contents(LogsFil);
  size_t incoming = log.find("|- Incoming_Call  ---------------|");
  size_t note = log.find("|- PopNote        ---------------|");
  ASSERT_NE(incoming, std::string::npos) << log;
  ASSERT_NE(note, std::string::npos) << log;
  EXPECT_LT(incoming, note);
  EXPECT_EQ(log.find("Message"), std::string::npos) << "no message headers for a popnote";
  EXPECT_FALSE(loopback::Scratch::contents(MesgFil).size()) << "popnotes do not go to the messages store";
}

TEST_F(ListenerTest, SilenceOrGarbageIsTakenAsAChatRequest) {
  // One second, so that a silent caller gets its answer well within the 5 seconds that line(5)
  // allows below.
  answer_line_timeout = 1;
  accepting_chat = false;
  Reply = 0;
  {
    Caller silent(port);
    silent.line();
    EXPECT_EQ(silent.line(5), WILL_CHAT);
  }
  // Three ways to fail: no call line at all, flags that are not a hex number, and a call line
  // without a caller's name.
  for (const char* garbage : {"hello there\r\n", "Veskc 0002 zz\r\n", "Veskc 0002 2\r\n"}) {
    Caller c(port);
    c.line();
    c.send(garbage);
    EXPECT_EQ(c.line(5), WILL_CHAT) << garbage;
    // With Reply at 0 nothing follows WILL_CHAT; the next test shows READY and a reply text there
    // when Reply is 2.
    EXPECT_EQ(c.rest(), "") << garbage;
  }
}

TEST_F(ListenerTest, NotAcceptingChatAnswersAtOnceWithTheDefaultReply) {
  accepting_chat = false;
  Reply = 2;
  Caller c(port);
  c.line();
  c.send("Veskc 0002 8001 joe\r\n");
  EXPECT_EQ(c.rest(), std::string(WILL_CHAT) + READY + Reply2);
  EXPECT_FALSE(ui_fake::saw("incoming_call_dialog"));
}

TEST_F(ListenerTest, PreparedTextIsTakenBeforeTheShortReply) {
  accepting_chat = false;
  Reply = 1;
  Caller c(port);
  c.line();
  // The low byte 0x83 holds 0x80 and 0x01, used by the popnote and chat requests above, and also
  // 0x02, which alone brought MESSAGE_PROMPT. Here only POPNOTE_PROMPT may come, and the text goes
  // out as a popnote before READY and the short reply.
  c.send("Veskc 0002 40008083 joe\r\n");  // chat with a prepared text
  EXPECT_EQ(c.line(), WILL_CHAT);
  EXPECT_EQ(c.line(), POPNOTE_PROMPT);
  c.send("call me\r\n.\r\n");
  EXPECT_EQ(c.line(), RECEIVED_OK);
  EXPECT_EQ(c.rest(), std::string(READY) + Reply1) << "no second prompt for the message bit";
  ASSERT_TRUE(all_answered());
  EXPECT_TRUE(ui_fake::saw("popnote", "call me\r\n"));
}

TEST_F(ListenerTest, FileListGoesToTheReceiveWindow) {
  Caller c(port);
  c.line();
  c.send("Veskc 0002 802c joe\r\n");  // files, with the advertised-only bits
  EXPECT_EQ(c.rest(), "");
  ASSERT_TRUE(all_answered());
  auto files = ui_fake::events_of("file_receive_run");
  ASSERT_EQ(files.size(), 1u);
  // The caller sent 0x2c in the low byte, which is 0x20, 0x08 and 0x04. Of these only 0x20 is
  // left, and 0x40 is added while answering, which gives 0x60.
  EXPECT_EQ(static_cast<uint32_t>(files[0].value) & 0xff, 0x60u) << "0x04 and 0x08 are never granted";
}

TEST_F(ListenerTest, ManyCallersAtOnceAreAllGreeted) {
  std::vector<std::unique_ptr<Caller>> callers;
  // All twenty are connected before the first greeting is read, so a listener that served one
  // caller to its end before the next would stall here.
  for (int i = 0; i < 20; ++i) callers.push_back(std::make_unique<Caller>(port));
  for (auto& c : callers) EXPECT_EQ(c->line(), "Veskd 0002 c5bf pat\r\n");
}

TEST_F(ListenerTest, CallsAreCountedWhileAnsweredAndTrimmedAfterTheLast) {
  // Calls of earlier tests may still be counted, so the checks are relative to this value.
  int calls = active_calls.load();
  {
    Caller c(port);
    c.line();
    // The count is raised on another thread and can lag behind the greeting, hence the wait.
    EXPECT_TRUE(loopback::wait_until([&] { return active_calls.load() == calls + 1; }));
  }
  ASSERT_TRUE(all_answered());
  // A caller that hangs up before its call line is let go by the greeter.
  EXPECT_TRUE(loopback::wait_until([&] { return active_calls.load() == calls; }));
  EXPECT_EQ(active_calls.load(), calls);
  // Memory is trimmed after the last call only, so the event can be demanded only if no other call
  // was open at the start.
  if (calls == 0) {
    EXPECT_TRUE(ui_fake::saw("process_trim_memory"));
  }
}

TEST(ListenerSetup, PortInUseIsReportedAndEndsTheListener) {
  ui_fake::reset();
  loopback::Listening taken;
  ASSERT_NE(taken.port, 0);
  listen_port = taken.port;
  // The start succeeds although the port is taken: binding fails later, in the listener itself,
  // and shows as an alert and as the listener no longer running.
  ASSERT_EQ(call_listener_start(), 0);
  ASSERT_TRUE(loopback::wait_until([] { return !call_listener_running(); }));
  EXPECT_EQ(call_listener_port(), 0);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].caption, "Vesk Server FATAL error");
  const std::string text = alerts[0].text;
  EXPECT_EQ(text.rfind("Can not bind\nPort " + std::to_string(taken.port) + " is already in use", 0), 0u) << text;
  EXPECT_NE(text.find("NOT accepting calls"), std::string::npos) << text;
  EXPECT_NE(text.find("/p" + std::to_string(taken.port + 1)), std::string::npos) << "how to start on another port";
  EXPECT_TRUE(call_listener_failed()) << "the main window can tell";
}

TEST(ListenerSetup, OnlyOneListenerRunsAndItStopsOnShutdown) {
  ui_fake::reset();
  // Port 0 lets the system choose a free one, so the real port is known only once
  // call_listener_port() is no longer 0.
  listen_port = 0;
  ASSERT_EQ(call_listener_start(), 0);
  EXPECT_EQ(call_listener_start(), -1);
  ASSERT_TRUE(loopback::wait_until([] { return call_listener_port() != 0; }));
  // This flag is global. It is put back only after the listener has ended, since clearing it
  // earlier could let the listener miss it and run on into later tests.
  shutting_down = 1;
  EXPECT_TRUE(loopback::wait_until([] { return !call_listener_running(); }));
  shutting_down = 0;
  EXPECT_FALSE(ui_fake::saw("alert_box"));
}
