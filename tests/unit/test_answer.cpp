// Answering: the caller's label, the incoming-call dialog's outcomes, and
// short replies that send a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "core/settings.h"
#include "tests/unit/test_listener_support.h"

// The text before "+" is the login. "Vesk" and "NoLoginName", in any case, count as no login and
// leave the host alone; the whole word must match, so "Veskx" is kept as a login. The plus and
// what follows are copied even when nothing follows, which is why "+" gives "pc7+".
TEST(CallerLabel, NameHostAndMailPart) {
  struct {
    const char* answ;
    const char* label;
  } cases[] = {
      {"Vesk+x", "pc7+x"},
      {"joe", "joe@pc7"},
      {"joe+joe@mail.example", "joe@pc7+joe@mail.example"},
      {"vesk", "pc7"},
      {"NOLOGINNAME", "pc7"},
      {"NoLoginName+a@b", "pc7+a@b"},
      {"Veskx", "Veskx@pc7"},
      {"", "pc7"},
      {"+", "pc7+"},
  };
  for (const auto& c : cases) {
    CallRecord r;
    // A cleared record for each row keeps a label from the row before out of the comparison.
    memset(&r, 0, sizeof r);
    snprintf(r.host, sizeof r.host, "pc7");
    snprintf(r.answ, sizeof r.answ, "%s", c.answ);
    caller_label(&r);
    EXPECT_STREQ(r.call, c.label) << c.answ;
  }
}

TEST(CallerLabel, LongNamesAreCutToTheCallText) {
  CallRecord r;
  // The fills below write no terminator, so the zeros set here end both strings.
  memset(&r, 0, sizeof r);
  memset(r.host, 'h', 64);
  memset(r.answ, 'a', 200);
  r.answ[200] = '+';
  // 200 letters, the plus and 78 more make an answ of 279 characters. With "@" and the 64 of the
  // host the label would need 344, so it has to be cut.
  memset(r.answ + 201, 'm', 78);
  caller_label(&r);
  EXPECT_EQ(strlen(r.call), 279u);
  // The cut falls at the end: the login and its "@" are still whole.
  EXPECT_EQ(std::string(r.call, 201), std::string(200, 'a') + "@");
}

TEST(AnswerGreeting, FlagsFollowTheServerSettings) {
  settings_defaults();
  snprintf(login_name, sizeof login_name, "pat");
  // The count is shared by the whole program, so the old value is saved here and put back at the
  // end.
  int calls = active_calls.exchange(0);
  char line[1024];
  answer_greeting(line, sizeof line);
  EXPECT_STREQ(line, "Veskd 0002 c5af pat\r\n") << "busy only while calls are in progress";
  // One call in progress adds the bit 0x0010, turning c5af into c5bf. The values in the table are
  // c5bf less the bits of one setting: 0x0001 for ServerChat, but 0x0400, 0x0020 and 0x0004
  // together for ServerGetFile.
  active_calls = 1;
  struct {
    int* setting;
    uint32_t without;
  } cases[] = {{&ServerChat, 0xc5be},
               {&ServerMessage, 0xc5bd},
               {&ServerPopnote, 0xc53f},
               {&ServerPutFile, 0xc5b7},
               {&ServerGetFile, 0xc19b}};  // the resume bit goes with the files it is for
  for (const auto& c : cases) {
    *c.setting = 0;
    // Each setting is turned on again after its row, so a row shows the effect of one setting
    // alone.
    EXPECT_EQ(answer_offered_flags(), c.without);
    *c.setting = 1;
  }
  active_calls = calls;
}

namespace {

// Places a chat call on the listener and returns everything the callee said
// after its greeting until it hung up.
std::string chat_call(uint16_t port, const char* call_line = "Veskc 0002 8001 joe\r\n") {
  Caller c(port);
  // Takes the greeting off the stream, so that the returned text starts with the answer to the
  // call line.
  c.line();
  c.send(call_line);
  return c.rest();
}

}  // namespace

using AnswerChat = ListenerTest;

TEST_F(AnswerChat, ShortReplyOutcomesSendTheChosenText) {
  // With 3 as the default, the rows for Reply1 and Reply2 can pass only if the outcome decides.
  // 5015 names no reply of its own and falls back to the default.
  Reply = 3;  // the dialog's choice wins over the default
  struct {
    long outcome;
    const char* reply;
  } cases[] = {{2021, Reply1}, {2022, Reply2}, {2023, Reply3}, {5015, Reply3}};
  for (const auto& c : cases) {
    // Set before the call is placed, as the dialog may be asked for as soon as the call line
    // arrives.
    ui_fake::answer("incoming_call_dialog", c.outcome);
    EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + c.reply) << c.outcome;
  }
}

TEST_F(AnswerChat, OutcomesWithoutAReply) {
  // Without a default reply 5015 has nothing to send, and the caller does not even get READY.
  Reply = 0;
  struct {
    long outcome;
    const char* said;
  } cases[] = {{2001, ""}, {5015, ""}};
  for (const auto& c : cases) {
    ui_fake::answer("incoming_call_dialog", c.outcome);
    EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + c.said) << c.outcome;
  }
  EXPECT_FALSE(ui_fake::saw("alert_box"));

  // An outcome the answering code does not know gives the caller no reply and shows the user an
  // alert.
  ui_fake::answer("incoming_call_dialog", 4711);
  EXPECT_EQ(chat_call(port), WILL_CHAT);
  // Checked before the events are read: the caller seeing the hang-up does not prove that the
  // answering side has finished.
  ASSERT_TRUE(all_answered());
  EXPECT_TRUE(ui_fake::saw("alert_box", "???"));
}

TEST_F(AnswerChat, DenyDropsThePreparedText) {
  ui_fake::answer("incoming_call_dialog", ANSWER_DENY);
  // The flags 8083 are the usual 8001 plus 0x0082, the two bits that ServerMessage and
  // ServerPopnote control in the greeting.
  EXPECT_EQ(chat_call(port, "Veskc 0002 8083 joe\r\n"), WILL_CHAT);
  ASSERT_TRUE(all_answered());
  EXPECT_FALSE(ui_fake::saw("popnote"));
}

TEST_F(AnswerChat, AcceptedChatRunsTheChatWindowOnTheCall) {
  LogLevel = 4;
  // Stands in for the user typing. The text goes out on the record's own socket, so it reaches the
  // caller only if the window was given the live call.
  calls_fake::on_chat([](CallRecord* r) { net_send_text(&r->sock, "typed by pat\r\n"); });
  ui_fake::answer("incoming_call_dialog", ANSWER_CHAT);
  EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + "typed by pat\r\n");
  ASSERT_TRUE(all_answered());
  EXPECT_EQ(ui_fake::count("chat_window_run"), 1u);
  EXPECT_NE(loopback::Scratch::contents(LogsFil).find("|- Chat           ---------------|"), std::string::npos);
}

TEST_F(AnswerChat, ChatWindowThatCannotBeMadeApologises) {
  ui_fake::answer("incoming_call_dialog", ANSWER_CHAT);
  ui_fake::answer("chat_window_run", -1);
  // Once: the caller is in its chat already and hears only the problem there.
  EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + "Sorry, Vesk had a problem accepting your chat request");
  ASSERT_TRUE(all_answered());
  auto alerts = ui_fake::events_of("alert_box");
  // Must be fatal, since the checks below index the first alert.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].caption, "Vesk Error");
  EXPECT_EQ(alerts[0].text, "Can not create chat dialog");
}

TEST_F(AnswerChat, ChatWindowThatCannotBeMadeAsksNoMessageOfAChattingCaller) {
  ui_fake::answer("incoming_call_dialog", ANSWER_CHAT);
  ui_fake::answer("chat_window_run", -1);
  // The call line differs from the usual one by 0x40000002, yet the caller must hear exactly the
  // same words, with no message prompt after them.
  EXPECT_EQ(chat_call(port, "Veskc 0002 40008003 joe\r\n"),
            std::string(WILL_CHAT) + READY + "Sorry, Vesk had a problem accepting your chat request");
}

TEST_F(AnswerChat, TakeMessageAndTakeNoteServeTheBody) {
  struct {
    long outcome;
    const char* prompt;
  } cases[] = {{ANSWER_TAKE_MESSAGE, MESSAGE_PROMPT}, {ANSWER_TAKE_NOTE, POPNOTE_PROMPT}};
  for (const auto& c : cases) {
    ui_fake::answer("incoming_call_dialog", c.outcome);
    Caller caller(port);
    caller.line();
    caller.send("Veskc 0002 8001 joe\r\n");
    EXPECT_EQ(caller.line(), WILL_CHAT);
    // The prompt is read before the body is sent, which pins the order: chat accepted, prompt,
    // body, acknowledgement.
    EXPECT_EQ(caller.line(), c.prompt);
    caller.send("typed\r\n.\r\n");
    EXPECT_EQ(caller.rest(), RECEIVED_OK) << "no reply follows";
  }
  ASSERT_TRUE(all_answered());
  // The note must reach the pop-up window and the message must reach the message file; both are
  // looked at once the two calls are over.
  EXPECT_TRUE(ui_fake::saw("popnote", "typed\r\n"));
  EXPECT_NE(loopback::Scratch::contents(MesgFil).find("typed\r\n"), std::string::npos);
}

// The marker counts in any case but needs a line end after its colon; the path is on the next
// line, with or without a line end of its own.
TEST_F(AnswerChat, SendFileReplySendsTheFileOrSaysNotAvailable) {
  std::string text = scratch.file("away.txt");
  // Sent as stored: line ends unchanged, a NUL no end of anything.
  const std::string stored = "gone fishing\r\nback at 6\n" + std::string(300, 'w') + std::string("\0x\r\n", 4);
  // Binary mode keeps the line ends as they are, and the temporary stream closes at the end of the
  // statement, so the file is complete before the call.
  std::ofstream(text, std::ios::binary) << stored;
  // Makes Reply1 the text to send; this test sets no dialog outcome.
  Reply = 1;
  accepting_chat = false;
  snprintf(Reply1, sizeof Reply1, "SEND FILE:\r\n%s\r\n", text.c_str());
  EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + stored);
  snprintf(Reply1, sizeof Reply1, "send file:\r\n%s", scratch.file("missing.txt").c_str());
  EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + "not available\r\n");
  snprintf(Reply1, sizeof Reply1, "send file: %s", text.c_str());
  EXPECT_EQ(chat_call(port), std::string(WILL_CHAT) + READY + Reply1) << "without the line end it is plain text";
}

TEST_F(AnswerChat, CallerHangingUpWhileRingingEndsTheCall) {
  ui_fake::answer("incoming_call_dialog", ANSWER_REPLY1);
  {
    Caller c(port);
    c.line();
    c.send("Veskc 0002 8001 joe\r\n");
    EXPECT_EQ(c.line(), WILL_CHAT);
  }
  // The caller went away without reading a reply, and the call must still be brought to its end.
  ASSERT_TRUE(all_answered());
}
