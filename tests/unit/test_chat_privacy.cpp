// The privacy exchange between two chat windows over a loopback connection:
// requests, acknowledgements, passwords, the fall-back from levels 4 and 5,
// resynch, and what the status line and frames show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/test_chat_support.h"

namespace {

using chat_test::Chat;
using chat_test::RawLink;

// Drives level changes from privacy_request to the acknowledgement and checks levels, dialogs,
// panes and wire bytes. A levels value packs the outgoing level in its low four bits and the
// incoming one in the next four, so 0x02 on the requester pairs with 0x20 on its peer. Chat runs a
// receive worker for each side, so its results are polled for; with RawLink the test itself plays
// the peer and calls chat_receive on its own thread. Passwords have to be queued in chat_fake
// before the request that will ask for them.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

const char* const REFUSED = "The encryption level was NOT changed\nBecause the password was not acceptable.";

// Polls, because the requester's level changes only when the peer's acknowledgement has been
// handled on a receive worker.
bool levels_become(const CallRecord& r, uint32_t levels) {
  return loopback::wait_until([&] { return chat_levels(&r) == levels; });
}

// Makes 2633 bytes of numbered words, with a line break after words 0, 7, 14 and so on up to 294.
// As the words differ, a lost, repeated or wrongly decoded stretch cannot compare equal.
std::string long_text() {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "word " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : " ");
  return text;
}

// Both fakes are reset before each test because the tests compare absolute numbers of dialogs and
// alerts.
class ChatPrivacy : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    chat_fake::reset();
  }
};

TEST_F(ChatPrivacy, LevelTwoBothWaysWithoutPasswords) {
  Chat chat;
  ASSERT_TRUE(chat.ok());
  privacy_request(&chat.wa, 2);
  ASSERT_TRUE(levels_become(chat.a, 0x02));
  ASSERT_TRUE(levels_become(chat.b, 0x20));
  EXPECT_EQ(ui_fake::count("password_dialog"), 0u);
  // The levels can be seen before the worker has updated the status line, so the text needs a wait
  // of its own.
  ASSERT_TRUE(
      loopback::wait_until([&] { return chat.wa.status() == "Outgoing Encrypt=Level 2, Incoming Decrypt=Level 0  "; }));
  ASSERT_TRUE(
      loopback::wait_until([&] { return chat.wb.status() == "Outgoing Encrypt=Level 0, Incoming Decrypt=Level 2  "; }));
  // The local pane's frame shows the outgoing level and the remote pane's the incoming one, so A's
  // local and B's remote pane both wear the level 2 frame.
  EXPECT_TRUE(chat.wa.local.client_edge);
  EXPECT_FALSE(chat.wa.local.modal_frame);
  EXPECT_TRUE(chat.wb.remote.client_edge);
  EXPECT_FALSE(chat.wb.remote.modal_frame);

  EXPECT_TRUE(chat.a_says("hello there", "hello there"));
  std::string more = long_text();
  // Panes accumulate, so the expected text is all that A has sent so far, not just the last piece.
  EXPECT_TRUE(chat.a_says(more, "hello there" + more));
  EXPECT_TRUE(chat.b_says("plain back", "plain back"));

  // A request covers only the sender's outgoing direction; B has to ask separately before both
  // sides reach 0x22.
  privacy_request(&chat.wb, 2);
  ASSERT_TRUE(levels_become(chat.b, 0x22));
  ASSERT_TRUE(levels_become(chat.a, 0x22));
  ASSERT_TRUE(loopback::wait_until([&] { return chat.wa.status() == "Encryption Level 2  "; }));
  EXPECT_TRUE(chat.b_says(" and now scrambled", "plain back and now scrambled"));
  // The backspace travels as an ordinary byte and is applied in B's pane, where it deletes the b.
  EXPECT_TRUE(chat.a_says("ab\bc", "hello there" + more + "ac"));
}

TEST_F(ChatPrivacy, LevelThreeAsksBothEndsForThePassword) {
  Chat chat;
  ASSERT_TRUE(chat.ok());
  // Queued answers are used in the order of asking: A is asked before its request goes out, B when
  // the request arrives.
  chat_fake::password("correct horse");  // A's outgoing
  chat_fake::password("correct horse");  // B's incoming
  privacy_request(&chat.wa, 3);
  ASSERT_TRUE(levels_become(chat.b, 0x30));
  ASSERT_TRUE(levels_become(chat.a, 0x03));
  auto asked = ui_fake::events_of("password_dialog");
  ASSERT_EQ(asked.size(), 2u);
  // The last three lines come from the record's address, host and call fields, as chat_record
  // filled them in.
  EXPECT_EQ(asked[0].text,
            "Please enter a password for Outgoing Level 3 encryption\n(This is the password that scrambles YOUR "
            "text)\n127.0.0.1\nlocalhost\npat@localhost");
  EXPECT_EQ(asked[1].text,
            "Please enter a password for Incoming Level 3 decryption\n(this is to decode the text FROM your "
            "partner)\n127.0.0.1\nlocalhost\npat@localhost");
  EXPECT_EQ(asked[0].value, CHAT_PASSWORD_FIELD + 1);
  EXPECT_TRUE(chat.a_says("level three text", "level three text"));
  EXPECT_FALSE(chat.wa.local.client_edge);
  EXPECT_FALSE(chat.wa.local.modal_frame);
}

// The same password gives the same key; only the first 31 characters count.
TEST_F(ChatPrivacy, PasswordsLongerThan31CharactersAreCut) {
  RawLink link;
  ASSERT_TRUE(link.ok());
  // 26 letters and 6 digits make 32 characters, one more than is kept, so the final 5 is cut.
  const std::string field32 = "abcdefghijklmnopqrstuvwxyz012345";
  chat_fake::password(field32);
  char password[CHAT_PASSWORD_MAX + 1];
  ASSERT_EQ(password_ask(link.ui(), &link.record, CHAT_OUTGOING, 3, password), 1);
  EXPECT_EQ(std::string(password), field32.substr(0, 31));
  // Level 2 takes no password: the call succeeds with an empty string and opens no dialog, which
  // is why the count below is still 1 from the level 3 call.
  EXPECT_EQ(password_ask(link.ui(), &link.record, CHAT_INCOMING, 2, password), 1);
  EXPECT_EQ(std::string(password), "");
  EXPECT_EQ(ui_fake::count("password_dialog"), 1u);
}

TEST_F(ChatPrivacy, LevelFourFallsBackToThree) {
  Chat chat;
  ASSERT_TRUE(chat.ok());
  chat_fake::password("pw");
  chat_fake::password("pw");
  privacy_request(&chat.wa, 4);
  ASSERT_TRUE(levels_become(chat.b, 0x30));
  ASSERT_TRUE(levels_become(chat.a, 0x03));
  auto warned = ui_fake::events_of("alert_box");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].caption, "WARNING");
  EXPECT_EQ(warned[0].text,
            "Encryption Level 4 is not available\nin Vesk Version 1.42\nVesk will fall back to the highest level\n"
            "of encryption available to the other party.");
  auto asked = ui_fake::events_of("password_dialog");
  ASSERT_EQ(asked.size(), 2u);
  // A is asked before the fall-back is known, so its dialog still names level 4, while B's names
  // the level really used. There is no third dialog: the password A gave for level 4 serves for
  // level 3.
  EXPECT_NE(asked[0].text.find("Outgoing Level 4 encryption"), std::string::npos);
  EXPECT_NE(asked[1].text.find("Incoming Level 3 decryption"), std::string::npos);
  EXPECT_TRUE(chat.a_says("fallen back", "fallen back"));
}

TEST_F(ChatPrivacy, RequestBytesOnTheWire) {
  RawLink link;
  ASSERT_TRUE(link.ok());
  chat_fake::password("pw");
  privacy_request(link.ui(), 5);
  // The third byte is 0x80 plus the level, here 0x80 + 5. The bytes are readable as they stand
  // because the outgoing level is still 0.
  EXPECT_EQ(chat_test::read_bytes(link.peer, 3), bytes({0xff, 0xfb, 0x85}));
  privacy_request(link.ui(), 1);
  EXPECT_EQ(chat_test::read_bytes(link.peer, 3), bytes({0xff, 0xfb, 0x81}));
  privacy_request(link.ui(), 0);
  EXPECT_EQ(chat_test::read_bytes(link.peer, 3), bytes({0xff, 0xfb, 0x80}));
  EXPECT_EQ(chat_levels(&link.record), 0u) << "levels change only with the acknowledgement";
}

TEST_F(ChatPrivacy, RefusedPasswordOnTheRequestingSideSendsNothing) {
  RawLink link;
  ASSERT_TRUE(link.ok());
  // Two ways to refuse, one for each pass of the loop: the dialog is cancelled, then confirmed
  // with an empty password.
  chat_fake::password_cancel();
  chat_fake::password("");
  for (int attempt = 0; attempt < 2; ++attempt) {
    privacy_request(link.ui(), 3);
    EXPECT_EQ(link.record.pkey[0], 0);
    EXPECT_EQ(chat_levels(&link.record), 0u);
  }
  auto warned = ui_fake::events_of("alert_box");
  ASSERT_EQ(warned.size(), 2u);
  for (const auto& w : warned) {
    EXPECT_EQ(w.caption, "WARNING");
    EXPECT_EQ(w.text, REFUSED);
  }
  // Typing is not held back: the first bytes the peer sees are the text.
  EXPECT_EQ(chat_send(link.ui(), "go", 2, CHAT_SHOW), 2);
  EXPECT_EQ(chat_test::read_bytes(link.peer, 2), "go");
  EXPECT_TRUE(chat_test::nothing_waiting(link.peer));
}

TEST_F(ChatPrivacy, RefusedPasswordOnTheAnsweringSideAnswersWithTheLevelThatStays) {
  RawLink link;
  ASSERT_TRUE(link.ok());
  chat_fake::password_cancel();
  link.send(bytes({0xff, 0xfb, 0x83}));
  char buffer[64];
  // A handled request leaves a space and a backspace in the buffer, which cancel out when applied
  // to a pane.
  ASSERT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer), " \b");
  EXPECT_EQ(chat_levels(&link.record), 0u);
  for (uint8_t b : link.record.rkey) EXPECT_EQ(b, 0);
  EXPECT_TRUE(ui_fake::saw("alert_box", REFUSED));
  // The requester hears the level that stays, so that it does not wait for good.
  EXPECT_EQ(chat_test::read_bytes(link.peer, 3), bytes({0xff, 0xfd, 0x80}));

  // Accepted at level 1: the acknowledgement goes out at this side's own
  // outgoing level (plain here), and no password is asked.
  link.send(bytes({0xff, 0xfb, 0x81}));
  ASSERT_EQ(chat_receive(link.ui(), &link.record, buffer, sizeof buffer), 2);
  EXPECT_EQ(chat_level_in(&link.record), 1);
  EXPECT_EQ(chat_test::read_bytes(link.peer, 3), bytes({0xff, 0xfd, 0x81}));
  // Still the one dialog from the level 3 request above.
  EXPECT_EQ(ui_fake::count("password_dialog"), 1u);
}

TEST_F(ChatPrivacy, ResynchReturnsBothSidesToPlainText) {
  Chat chat;
  ASSERT_TRUE(chat.ok());
  privacy_request(&chat.wa, 2);
  ASSERT_TRUE(levels_become(chat.a, 0x02));
  privacy_request(&chat.wb, 2);
  ASSERT_TRUE(levels_become(chat.a, 0x22));
  ASSERT_TRUE(levels_become(chat.b, 0x22));
  ASSERT_TRUE(chat.a_says("scrambled", "scrambled"));

  // Resynch clears both directions of the requesting side without waiting for an answer, so the
  // level, status and frame checks below need no polling.
  privacy_request(&chat.wa, CHAT_RESYNCH);
  EXPECT_EQ(chat_levels(&chat.a), 0u) << "this side is plain at once";
  chat_lock(&chat.a);  // the peer's acknowledgement may be arriving on A's worker
  EXPECT_EQ(chat.a.scnt, 0);
  EXPECT_EQ(chat.a.pkey[0], 0);
  chat_unlock(&chat.a);
  EXPECT_EQ(chat.wa.status(), "No Encryption  ");
  EXPECT_TRUE(chat.wa.local.client_edge && chat.wa.local.modal_frame);
  // The peer's incoming direction follows; its remote pane is emptied.
  ASSERT_TRUE(levels_become(chat.b, 0x02));
  ASSERT_TRUE(loopback::wait_until([&] { return chat.wb.remote.text().empty(); }));
  ASSERT_TRUE(
      loopback::wait_until([&] { return chat.wb.status() == "Outgoing Encrypt=Level 2, Incoming Decrypt=Level 0  "; }));
  // The earlier "scrambled" is not expected any more, since B's remote pane was emptied.
  EXPECT_TRUE(chat.a_says("plain now", "plain now"));

  // B's acknowledgement reached A scrambled; after B's own resynch both are plain.
  privacy_request(&chat.wb, CHAT_RESYNCH);
  EXPECT_EQ(chat_levels(&chat.b), 0u);
  chat_send(&chat.wb, "both plain", 10, CHAT_SHOW);
  // Only the last 10 characters are compared, because B's scrambled acknowledgement may have left
  // other characters in A's pane. The text is fetched once per poll, so size and content belong to
  // the same moment even while A's worker appends.
  ASSERT_TRUE(loopback::wait_until([&] {
    std::string t = chat.wa.remote.text();
    return t.size() >= 10 && t.compare(t.size() - 10, 10, "both plain") == 0;
  }));
  EXPECT_EQ(chat_levels(&chat.a), 0u);
}

TEST(ChatPrivacyStatus, TextsAndFrames) {
  struct Case {
    uint32_t levels;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0x00, "No Encryption  "},
      {0x11, "Encryption Level 1  "},
      {0x33, "Encryption Level 3  "},
      {0x02, "Outgoing Encrypt=Level 2, Incoming Decrypt=Level 0  "},
      {0x31, "Outgoing Encrypt=Level 1, Incoming Decrypt=Level 3  "},
  };
  for (const Case& c : cases) {
    char text[80];
    privacy_status_text(c.levels, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  struct Frame {
    int level;
    bool edge;
    bool modal;
  };
  // The client edge goes with levels 0 and 2, the modal frame with 0 and 1, so each of the four
  // levels has its own look.
  for (Frame f : {Frame{0, true, true}, Frame{1, false, true}, Frame{2, true, false}, Frame{3, false, false}}) {
    // Starting from the opposite values makes the test fail if privacy_frame leaves either flag
    // unset.
    bool edge = !f.edge;
    bool modal = !f.modal;
    privacy_frame(f.level, &edge, &modal);
    EXPECT_EQ(edge, f.edge) << "level " << f.level;
    EXPECT_EQ(modal, f.modal) << "level " << f.level;
  }
  CallRecord record;
  call_record_init(&record);
  chat_fake::Window w(&record);
  // 0x21 gives the two panes different levels, 1 for local and 2 for remote, so swapped halves
  // would show up.
  privacy_status(&w, 0x21);
  EXPECT_EQ(w.status(), "Outgoing Encrypt=Level 1, Incoming Decrypt=Level 2  ");
  EXPECT_FALSE(w.local.client_edge);
  EXPECT_TRUE(w.local.modal_frame);
  EXPECT_TRUE(w.remote.client_edge);
  EXPECT_FALSE(w.remote.modal_frame);
}

}  // namespace
