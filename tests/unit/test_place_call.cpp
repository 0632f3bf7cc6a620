// Placing a call, the parts that need no peer: the flags asked for, the
// denial test, the personal-call check, the call line, the delivery texts
// and the ring-back rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calls/net.h"
#include "calls/place_call.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "core/settings.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {
// Checks the steps of placing a call that can be decided from their arguments, mostly as tables of
// input and expected result: requested flags are cut down to what the callee offers, tested for
// denial, and written into the call line. The ring-back tests go further and run ringback_tick on
// loopback sockets, reading its effects from the events the UI fake recorded. The ring-back state
// is process-wide, so the fixture has to set it back before each of those tests.
constexpr uint32_t DEFAULT_OFFER = 0x81bf;
}

TEST(RequestedFlags, ButtonServiceSubstitutionsAndExtras) {
  // The rows show the bits at work: chat adds 0x01, message 0x02, popnote 0x80 and the mail
  // address 0x100. A preset chat asks for both ways of delivering its text, 0xc083, but a protocol
  // 1 callee gets 0xc003, without the popnote bit.
  struct {
    int button;
    uint32_t opts;
    int protocol;
    uint32_t offered;
    bool email;
    uint32_t want;
  } cases[] = {
      {PLACE_CHAT, 0, 2, DEFAULT_OFFER, false, 0xc001},
      {PLACE_MESSAGE, 0, 2, DEFAULT_OFFER, false, 0xc002},
      {PLACE_POPNOTE, 0, 2, DEFAULT_OFFER, false, 0xc080},
      {PLACE_CHAT, CF_PRESET, 2, DEFAULT_OFFER, false, 0xc083},
      {PLACE_MESSAGE, CF_PRESET, 2, DEFAULT_OFFER, false, 0xc002},  // preset adds nothing to a message
      {PLACE_CHAT, 0, 2, DEFAULT_OFFER, true, 0xc101},
      // A callee of protocol 1 knows no popnotes: sent as a message.
      {PLACE_POPNOTE, 0, 1, DEFAULT_OFFER, false, 0xc002},
      {PLACE_CHAT, CF_PRESET, 1, DEFAULT_OFFER, false, 0xc003},
      // A callee that takes popnotes but no messages gets a popnote.
      {PLACE_MESSAGE, 0, 2, 0x8080, false, 0xc080},
      // ... but not when it takes neither.
      {PLACE_MESSAGE, 0, 2, 0x8001, false, 0xc002},
      // Protocol 1 and no messages offered: popnote -> message -> popnote.
      {PLACE_POPNOTE, 0, 1, 0x8080, false, 0xc080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_requested_flags(c.button, c.opts, c.protocol, c.offered, c.email), c.want)
        << "button " << c.button << " opts " << std::hex << c.opts << " offered " << c.offered;
  }
}

TEST(RequestedFlags, GrantedKeepsOnlyTheAutomaticAndPresetBits) {
  const uint32_t opts = CF_AUTOMATIC | CF_PRESET | CF_QUIET | CF_ECHO | CF_CHAT;
  // 0x8083 lies wholly within the offer 0x81bf and stays as it is. Of the local options just
  // CF_AUTOMATIC and CF_PRESET are added, together 0x50000000.
  EXPECT_EQ(place_granted_flags(0x8083, DEFAULT_OFFER, opts), 0x50008083u);
  // 0x8002 and 0x8080 share no bit but 0x8000, so the message bit is lost. What remains is a value
  // the denial test below refuses.
  EXPECT_EQ(place_granted_flags(0x8002, 0x8080, 0), 0x8000u);
}

TEST(Denial, MaskLeavesOutPresetPrivacySealedAndEmailOnly) {
  // The bits left out are 0x40000000, 0x8000, 0x4000 and 0x0100. A call is denied when nothing
  // remains under the mask: 0x8100 leaves 0, while 0x8001 leaves 1 and goes through.
  EXPECT_EQ(PLACE_DENIAL_MASK, 0xBFFF3EFFu);
  struct {
    uint32_t opts;
    bool denied;
  } cases[] = {
      {0x8000, true},  {0x8100, true},  {CF_PRESET | 0x8100, true},     {0, true}, {0xc000, true}, {0x8001, false},
      {0x8002, false}, {0x8080, false}, {CF_AUTOMATIC | 0x8000, false},  // the automatic bit counts as left
  };
  for (const auto& c : cases) EXPECT_EQ(place_denied(c.opts), c.denied) << std::hex << c.opts;
}

// The user is what stands before "@" in the part ahead of "+", and names are compared without
// regard to case. An empty user, as in "@host", still counts as a user part and so differs from
// "carol".
TEST(PersonalCall, CalledUserAndMismatch) {
  struct {
    const char* call;
    const char* answ;
    bool verify;
    const char* user;  // nullptr: no user part
  } cases[] = {
      {"bob@host", "carol", true, "bob"},
      {"bob@host", "BOB", false, "bob"},
      {"bob@host:99+bob@mail", "bob", false, "bob"},
      {"host+bob@mail", "carol", false, nullptr},  // "@" only in the mail part
      {"host", "carol", false, nullptr},
      {"@host", "", false, ""},
      {"@host", "carol", true, ""},
  };
  for (const auto& c : cases) {
    // Room for 64 characters and the terminating zero.
    char user[65];
    EXPECT_EQ(place_called_user(c.call, user, sizeof user), c.user != nullptr) << c.call;
    if (c.user) {
      EXPECT_STREQ(user, c.user) << c.call;
    }
    EXPECT_EQ(place_needs_verify(c.call, c.answ), c.verify) << c.call << " / " << c.answ;
  }
}

TEST(PersonalCall, UserPartIsCutAt64Characters) {
  std::string call(80, 'u');
  call += "@host";
  char user[65];
  ASSERT_TRUE(place_called_user(call.c_str(), user, sizeof user));
  EXPECT_EQ(std::string(user), std::string(64, 'u'));
  // The answering name is compared with the user part after the cut, so 64 matching characters are
  // enough and the 80 typed here cause no question.
  EXPECT_FALSE(place_needs_verify(call.c_str(), std::string(64, 'U').c_str()));
}

TEST(CallLine, WithAndWithoutTheMailPart) {
  char line[400];
  // The address is given but does not appear, because 0x50008083 lacks the 0x100 bit. The flags
  // 0x8101 below have it.
  EXPECT_GT(place_call_line(0x50008083, "alice", "a@b.example", line, sizeof line), 0u);
  EXPECT_STREQ(line, "Veskc 0002 50008083 alice\r\n");
  EXPECT_GT(place_call_line(0x8101, "alice", "a@b.example", line, sizeof line), 0u);
  EXPECT_STREQ(line, "Veskc 0002 8101 alice+a@b.example\r\n");
  // The whole line needs 23 characters and a zero. With room for 10 the function returns 0 and
  // leaves an empty string, not a shortened line.
  EXPECT_EQ(place_call_line(0x8001, "alice", "", line, 10), 0u);
  EXPECT_STREQ(line, "");
}

TEST(CallLine, CallerName) {
  settings_defaults();
  snprintf(login_name, sizeof login_name, "alice");
  ClientShowUser = 1;
  EXPECT_STREQ(place_caller_name(), "alice");
  ClientShowUser = 0;
  EXPECT_STREQ(place_caller_name(), "Vesk");
  // Switched on again so that the empty login name is the sole reason for the fallback to "Vesk".
  ClientShowUser = 1;
  login_name[0] = '\0';
  EXPECT_STREQ(place_caller_name(), "Vesk");
}

TEST(Delivery, StatusTexts) {
  EXPECT_STREQ(place_delivery_text(0), "Message delivered OK.");
  EXPECT_STREQ(place_delivery_text(1), "Error while sending the message.");
  EXPECT_STREQ(place_delivery_text(2), "Strange...\nThe message was sent, but not acknowledged.");
  // The peer tests reach this text when the callee hangs up after the body, and the one for 2 when
  // it answers with some other line.
  EXPECT_STREQ(place_delivery_text(-1), "Communication error");
  EXPECT_STREQ(place_delivery_text(7), "???");
}

// Once a ring-back has sounded, the next one needs both a call age in whole multiples of 5 seconds
// and at least 5,000 ms since the last one. The tick difference is unsigned, so it stays right
// when the counter wraps: from 0xFFFFF000 to 0x100 is 4096 + 256 = 4,352 ms.
TEST(Ringback, DueRule) {
  struct {
    bool rung;
    uint32_t last;
    int64_t elapsed;
    uint32_t tick;
    bool due;
  } cases[] = {
      {false, 0, 0, RINGBACK_OPENING, true},        // the first call of the process
      {false, 0, 3, 9000, true},                    // no ring-back yet: any second
      {true, 10000, 5, 15000, true},                // on the beat, 5,000 ms later
      {true, 10000, 5, 14999, false},               // too soon
      {true, 10000, 6, 20000, false},               // off the beat
      {true, 0xFFFFF000u, 10, 0x00000100u, false},  // across the wrap, 4,352 ms
      {true, 0xFFFFF000u, 10, 0x00000400u, true},   // across the wrap, 5,120 ms
      {true, RINGBACK_OPENING, 5, 5000, true},      // after the opening call's tick
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ringback_due(c.rung, c.last, c.elapsed, c.tick), c.due)
        << c.rung << " " << c.last << " " << c.elapsed << " " << c.tick;
  }
}

class RingbackTick : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    // Without this an earlier test's ring-back would hold back the first one here, as ringback_due
    // looks at both globals.
    ringback_rung = false;
    ringback_last_tick = 0;
    call_record_init(&record);
  }
  CallRecord record;
  UiWindow dialog = reinterpret_cast<UiWindow>(0x305);
};

TEST_F(RingbackTick, FirstCallRingsFlashesAndStartsTheTimer) {
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  // The record only borrows the socket. It must be set back to -1 before the test ends, or two
  // owners would hold the same number.
  record.sock = pair.ours;
  record.time = 1000;
  ringback_tick(dialog, &record, RINGBACK_OPENING, RINGBACK_OPENING, 1000);
  EXPECT_TRUE(ui_fake::saw("ui_play_sound", "ringout.wav"));
  EXPECT_EQ(ui_fake::count("place_flash"), 1u);
  EXPECT_EQ(ui_fake::count("place_timer_start"), 1u);

  // One second later nothing; a timer tick never starts the timer again.
  ui_fake::reset();
  ringback_tick(dialog, &record, 0x113, 1000, 1001);
  // The call is 1 second old here, which is off the 5-second beat.
  EXPECT_EQ(ui_fake::count("ui_play_sound"), 0u);
  EXPECT_EQ(ui_fake::count("place_timer_start"), 0u);
  record.sock = -1;  // the pair closes it
}

TEST_F(RingbackTick, QuietWithoutRingAndFlashSettings) {
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  record.sock = pair.ours;
  ClientRing = 0;
  ClientFlash = 0;
  ringback_tick(dialog, &record, RINGBACK_OPENING, RINGBACK_OPENING, record.time);
  EXPECT_EQ(ui_fake::count("ui_play_sound"), 0u);
  EXPECT_EQ(ui_fake::count("place_flash"), 0u);
  // The ring-back counts as done even when sound and flash are both off, so the rule for the next
  // one applies all the same.
  EXPECT_TRUE(ringback_rung);
  record.sock = -1;  // the pair closes it
}

TEST_F(RingbackTick, StopsWhenTheCallIsGone) {
  // No socket.
  ringback_tick(dialog, &record, 0x113, 50000, 5);
  EXPECT_EQ(ui_fake::count("place_timer_stop"), 1u);
  EXPECT_TRUE(ui_fake::saw("ui_play_sound"));
  EXPECT_EQ(ui_fake::count("place_flash"), 0u);

  // No record.
  ui_fake::reset();
  ringback_tick(dialog, nullptr, 0x113, 50000, 5);
  EXPECT_EQ(ui_fake::count("place_timer_stop"), 1u);

  // The callee hung up.
  ui_fake::reset();
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  record.sock = pair.ours;
  // Passes ownership to the record: the pair no longer closes this socket, and the net_close at
  // the end of the test does.
  pair.ours = -1;
  pair.close_peer();
  ringback_tick(dialog, &record, 0x113, 50000, 5);
  EXPECT_EQ(ui_fake::count("place_timer_stop"), 1u);
  // The socket is left to the call's reading loop, which reports the hang-up.
  EXPECT_NE(record.sock, -1);
  net_close(&record.sock);
}

TEST_F(RingbackTick, TwoDialogsShareTheLastTick) {
  loopback::Pair a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  CallRecord other;
  call_record_init(&other);
  record.sock = a.ours;
  other.sock = b.ours;
  ringback_tick(dialog, &record, 0x113, 20000, record.time + 5);
  ringback_tick(dialog, &other, 0x113, 20000, other.time + 5);
  // The first dialog's ring-back stores 20000. The second call is on its beat too, but 0 ms have
  // passed since then, so it stays silent.
  EXPECT_EQ(ui_fake::count("place_flash"), 1u);
  EXPECT_EQ(ringback_last_tick.load(), 20000u);
  record.sock = other.sock = -1;  // the pairs close them
}

TEST(VerifyDialog, SendAsMailRuleAndTargetView) {
  // Four things are needed together: the preset option, a mail server, an own address and some
  // text after the "+". That text is not checked for "@", as the "bob@h+x" row shows.
  struct {
    uint32_t opts;
    const char* smtp;
    const char* email;
    const char* call;
    bool enabled;
  } cases[] = {
      {CF_PRESET, "smtp", "a@b", "bob@h+bob@m", true}, {0, "smtp", "a@b", "bob@h+bob@m", false},
      {CF_PRESET, "", "a@b", "bob@h+bob@m", false},    {CF_PRESET, "smtp", "", "bob@h+bob@m", false},
      {CF_PRESET, "smtp", "a@b", "bob@h+", false},     {CF_PRESET, "smtp", "a@b", "bob@h", false},
      {CF_PRESET, "smtp", "a@b", "bob@h+x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_verify_mail_enabled(c.opts, c.smtp, c.email, c.call), c.enabled) << c.call;
  }
  char view[CALL_TEXT_SIZE];
  place_verify_target("bob@h+bob@m+x", view, sizeof view);
  // Only the first "+" becomes a line break; a later one stays in the mail part.
  EXPECT_STREQ(view, "bob@h\nbob@m+x");
}
