// The ringing rules of the incoming-call dialog: the time-out, the 7-second
// ring shared by every dialog, noticing a caller who hung up, and the texts
// and enabling rules the dialog shows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "calls/early_text.h"
#include "calls/ring_rule.h"
#include "core/settings.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Builds a bare chat call with everything else zero. A sock of -1 stands for a connection already
// gone; accepted is in seconds, on the same scale as the second argument of ring_step.
CallRecord ringing_record(int32_t sock, int32_t accepted) {
  CallRecord r;
  memset(&r, 0, sizeof r);
  r.sign = CALL_SIGN;
  r.sock = sock;
  r.time = accepted;
  r.opts = CF_INCOMING | CF_CHAT;
  return r;
}

}  // namespace

// The comparison is strict: with a time-out of 120 the call is still alive at 120 seconds and over
// at 121.
TEST(RingTimeout, EndsOnlyAfterMoreThanTheTimeoutAndNeverWithZero) {
  struct {
    int timeout;
    int64_t elapsed;
    bool over;
  } cases[] = {
      {120, 0, false}, {120, 119, false}, {120, 120, false},   {120, 121, true},
      {1, 2, true},    {0, 0, false},     {0, 1000000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ring_timed_out(c.timeout, c.elapsed), c.over) << c.timeout << " after " << c.elapsed;
}

// A ring is due when the elapsed seconds are a multiple of 7 and at least 7000 ms have passed
// since the last ring. With last at 0 the beat does not matter, but a timer tick must still reach
// 7000. When last or the current tick is RING_OPENING_TICK there is no gap to measure, so only the
// beat counts, except for the very first ring.
TEST(RingDue, BeatAndGapRules) {
  const uint32_t T = 5000000;  // a tick of a real earlier ring
  struct {
    const char* why;
    uint32_t last;
    int64_t elapsed;
    uint32_t tick;
    bool due;
  } cases[] = {
      {"first ring of the process, on opening", 0, 3, RING_OPENING_TICK, true},
      {"first ring of the process, from the timer", 0, 3, 20000, true},
      {"first ring, but the tick count is still below the gap", 0, 3, 6999, false},
      {"opening on the beat after another dialog rang", T, 0, RING_OPENING_TICK, true},
      {"opening off the beat after another dialog rang", T, 3, RING_OPENING_TICK, false},
      {"7-second beat after the opening ring", RING_OPENING_TICK, 7, T, true},
      {"off the beat after the opening ring", RING_OPENING_TICK, 8, T, false},
      {"beat, but too soon after the last ring", T, 14, T + 6999, false},
      {"beat, exactly the gap after the last ring", T, 14, T + 7000, true},
      {"beat, long after the last ring", T, 21, T + 60000, true},
      {"tick count wrapped since the last ring", 0xFFFFF000u, 14, 0x00001000u, true},
      {"tick count wrapped, but too soon", 0xFFFFF000u, 14, 0x00000100u, false},
      {"near the wrap, moments after the last ring", 0xFFFFF000u, 14, 0xFFFFF100u, false},
      {"a tick taken just before another dialog rang", T, 14, T - 5, false},
      {"after the opening ring, a long-running system", RING_OPENING_TICK, 7, 0x90000000u, true},
      {"a ring long ago, the system running for weeks", 1000, 7, 0xF0000000u, true},
  };
  // The gap has to survive the 32-bit wrap: 0x1000 after 0xFFFFF000 is 8192 ms and rings, 0x100 is
  // 4352 ms and does not. T - 5 is a small step back and must count as too soon, while the huge
  // gap from 1000 to 0xF0000000 must count as long, so neither a plain unsigned nor a plain signed
  // comparison fits all rows.
  for (const auto& c : cases) EXPECT_EQ(ring_due(c.last, c.elapsed, c.tick), c.due) << c.why;
}

TEST(RingClaim, TakesTheSharedTickOnceAmongManyDialogs) {
  std::atomic<uint32_t> last{0};
  EXPECT_TRUE(ring_claim(&last, 0, RING_OPENING_TICK));
  EXPECT_EQ(last.load(), RING_OPENING_TICK);
  // The stored opening tick carries no time, so this claim needs only the beat. It then stores a
  // real tick, and the next claim, 500 ms later, is measured against that. A refused claim leaves
  // the stored tick alone.
  EXPECT_TRUE(ring_claim(&last, 7, 900000));
  EXPECT_EQ(last.load(), 900000u);
  EXPECT_FALSE(ring_claim(&last, 7, 900500)) << "a second dialog on the same beat stays silent";
  EXPECT_EQ(last.load(), 900000u);

  // Many dialogs ticking on the same beat at once: exactly one rings.
  std::atomic<uint32_t> shared{100000};
  std::atomic<int> rang{0};
  std::vector<std::thread> dialogs;
  for (int i = 0; i < 16; ++i)
    dialogs.emplace_back([&, i] {
      // Each thread is on the beat and 100,000 ms past the stored tick, so each would be due if it
      // looked first. The check and the store must therefore act as one step. The losers' ticks
      // lie up to 15 ms before or after the winner's, so a slightly older tick must also be
      // refused.
      if (ring_claim(&shared, 14, 200000 + static_cast<uint32_t>(i))) rang += 1;
    });
  for (auto& t : dialogs) t.join();
  EXPECT_EQ(rang.load(), 1);
}

// Two dialogs open at once, their 1-second timers 3.5 s apart: the timer rings
// of both together stay at least 7 s apart, and one sounds on every beat of
// the first dialog.
TEST(RingClaim, TwoOpenDialogsShareTheRhythm) {
  std::atomic<uint32_t> last{0};
  const uint32_t open_a = 1000000, open_b = open_a + 3500;
  std::vector<uint32_t> timer_rings;
  EXPECT_TRUE(ring_claim(&last, 0, RING_OPENING_TICK)) << "the first call of the process rings at once";
  bool b_open = false;
  // Steps of 500 ms are needed because the second dialog opens 3.5 s later, which puts its whole
  // seconds on the half seconds of the first.
  for (uint32_t t = open_a + 500; t <= open_a + 70000; t += 500) {
    if (!b_open && t >= open_b) {
      b_open = true;
      EXPECT_TRUE(ring_claim(&last, 0, RING_OPENING_TICK)) << "a new call rings as it opens";
    }
    bool a_fires = (t - open_a) % 1000 == 0;
    bool b_fires = b_open && t > open_b && (t - open_b) % 1000 == 0;
    // The first dialog is asked first in each step, and a ring counts only when its claim
    // succeeds. Opening rings are left out of the list.
    if (a_fires && ring_claim(&last, (t - open_a) / 1000, t)) timer_rings.push_back(t);
    if (b_fires && ring_claim(&last, (t - open_b) / 1000, t)) timer_rings.push_back(t);
  }
  // The second dialog's opening ring stores RING_OPENING_TICK, so it does not hold back the first
  // dialog's beat at 7 s. The second dialog's own beats, at 10.5 s, 17.5 s and so on, come 3500 ms
  // after a ring and are refused. That leaves ten rings, at 7 s, 14 s and up to 70 s.
  ASSERT_EQ(timer_rings.size(), 10u);
  for (size_t i = 0; i < timer_rings.size(); ++i)
    EXPECT_EQ(timer_rings[i], open_a + 7000 * static_cast<uint32_t>(i + 1));
}

// The record's sign is checked before anything else is made of it; a wrong one is treated like a
// null record.
TEST(RingStep, NoRecordOrAForeignOneStopsTheTimer) {
  EXPECT_EQ(ring_step(nullptr, 100, 50000), RING_STOP);
  CallRecord r = ringing_record(-1, 100);
  r.sign = 0x12345678;
  EXPECT_EQ(ring_step(&r, 100, 50000), RING_STOP);
}

TEST(RingStep, RingsWhileTheCallerWaitsAndEndsWhenItHangsUp) {
  settings_defaults();
  ServerTimeout = 120;
  // The last tick is shared by the whole process, so a ring from an earlier test would otherwise
  // decide whether this one is due.
  ring_last_tick = 0;
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  CallRecord r = ringing_record(pair.ours, 1000);
  pair.ours = -1;  // the record owns the socket from here on

  EXPECT_EQ(ring_step(&r, 1000, RING_OPENING_TICK), RING_NOW);
  EXPECT_EQ(ring_last_tick.load(), RING_OPENING_TICK);
  EXPECT_EQ(ring_step(&r, 1003, 3000000), RING_WAIT);
  // Seven seconds is on the beat, and the ring before it was the opening one, so no gap applies.
  EXPECT_EQ(ring_step(&r, 1007, 3004000), RING_NOW);
  EXPECT_EQ(ring_last_tick.load(), 3004000u);
  EXPECT_NE(r.sock, -1);

  pair.close_peer();
  ASSERT_TRUE(loopback::wait_until([&] {
    // The caller's close needs a moment to arrive; until then the dialog waits.
    RingAction a = ring_step(&r, 1008, 3005000);
    EXPECT_TRUE(a == RING_WAIT || a == RING_HUNG_UP);
    return a == RING_HUNG_UP;
  })) << "a hang-up is noticed";
  EXPECT_EQ(r.sock, -1) << "the socket of a caller who hung up is closed";
  EXPECT_EQ(ring_step(&r, 1009, 3006000), RING_HUNG_UP) << "and stays noticed";
}

// What a bare chat caller types while it rings is kept for the chat, and a
// hang-up behind it is seen at once.
TEST(RingStep, TextTypedAheadIsKeptForTheChatAndAHangUpBehindItIsSeen) {
  settings_defaults();
  ring_last_tick = 0;
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  CallRecord r = ringing_record(pair.ours, 1000);
  pair.send("hello?\r\n");
  ASSERT_TRUE(loopback::wait_until([&] { return sock_wait_readable(r.sock, 0) > 0; }));
  EXPECT_EQ(ring_step(&r, 1000, RING_OPENING_TICK), RING_NOW);
  EXPECT_EQ(ring_step(&r, 1001, 3000000), RING_WAIT);
  EXPECT_EQ(r.sock, pair.ours) << "the connection stays open";
  char early[16] = "";
  // The ring step has already taken the eight bytes off the socket and kept them under this
  // record; they are fetched from there, not from the connection.
  EXPECT_EQ(early_text_take(&r, early, sizeof early), 8);
  EXPECT_STREQ(early, "hello?\r\n") << "the text waits for the chat";

  pair.send("bye");
  pair.close_peer();
  ASSERT_TRUE(loopback::wait_until([&] { return sock_wait_readable(r.sock, 0) > 0; }));
  // "bye" lies in front of the end of the stream, so the step has to read past the text to find
  // the hang-up.
  EXPECT_EQ(ring_step(&r, 1002, 3001000), RING_HUNG_UP);
  pair.ours = -1;  // closed by the ring step
  early_text_drop(&r);
}

// A call that also carries a prepared text keeps its stream for the body.
TEST(RingStep, PreparedTextCallsKeepTheirStreamUntouched) {
  settings_defaults();
  ring_last_tick = 0;
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  CallRecord r = ringing_record(pair.ours, 1000);
  r.opts |= CF_MESSAGE;
  pair.send("body\r\n");
  ASSERT_TRUE(loopback::wait_until([&] { return sock_wait_readable(r.sock, 0) > 0; }));
  EXPECT_EQ(ring_step(&r, 1000, RING_OPENING_TICK), RING_NOW);
  char waiting[16] = "";
  // All six bytes are still on the socket, which shows that the step did not read ahead for a call
  // with CF_MESSAGE set.
  EXPECT_EQ(sock_recv(r.sock, waiting, sizeof waiting - 1), 6) << "nothing of the text was taken";
}

TEST(RingStep, TimeOutComesFirstAndZeroNeverTimesOut) {
  settings_defaults();
  ring_last_tick = 0;
  loopback::Pair pair;
  ASSERT_TRUE(pair.ok());
  CallRecord r = ringing_record(pair.ours, 1000);
  pair.ours = -1;

  ServerTimeout = 120;
  EXPECT_EQ(ring_step(&r, 1120, RING_OPENING_TICK), RING_NOW);
  EXPECT_EQ(ring_step(&r, 1121, 4000000), RING_NO_ANSWER);
  EXPECT_NE(r.sock, -1) << "giving up leaves the connection for the short reply";

  ServerTimeout = 0;
  // 700,000 seconds is a multiple of 7 and the last ring was the opening one, so the step rings.
  EXPECT_EQ(ring_step(&r, 1000 + 7 * 100000, 5000000), RING_NOW) << "with 0 it rings on and on";

  CallRecord gone = ringing_record(-1, 1000);
  ServerTimeout = 30;
  // The time-out is tested before the connection: at 31 seconds a closed socket still gives no
  // answer, while at 30 the limit is not yet passed and the hang-up shows.
  EXPECT_EQ(ring_step(&gone, 1031, 6000000), RING_NO_ANSWER);
  EXPECT_EQ(ring_step(&gone, 1030, 6000000), RING_HUNG_UP);
  net_close(&r.sock);
}

// The caption stops at the first plus, and the label puts a line break in its place. Later plus
// signs stay, as in "a+b". The "%s" row makes sure the call text is copied and not used as a
// format.
TEST(RingTexts, CaptionAndLabelSplitAtTheFirstPlus) {
  struct {
    const char* call;
    const char* caption;
    const char* label;
  } cases[] = {
      {"joe@127.0.0.1", "joe@127.0.0.1", "joe@127.0.0.1"},
      {"joe@pc7+joe@mail.example", "joe@pc7", "joe@pc7\r\njoe@mail.example"},
      {"pc7+a+b", "pc7", "pc7\r\na+b"},
      {"+x", "", "\r\nx"},
      {"100%s@pc7", "100%s@pc7", "100%s@pc7"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The label needs more room than the call text because one plus turns into the two characters
    // CR and LF.
    char caption[CALL_TEXT_SIZE], label[CALL_TEXT_SIZE + 2];
    ring_caption(c.call, caption, sizeof caption);
    ring_caller_label(c.call, label, sizeof label);
    EXPECT_STREQ(caption, c.caption) << c.call;
    EXPECT_STREQ(label, c.label) << c.call;
  }
}

TEST(RingTexts, TheLongestCallTextKeepsItsEndInTheLabel) {
  std::string call(200, 'a');
  call += "+" + std::string(78, 'm');
  char label[CALL_TEXT_SIZE + 2];
  ring_caller_label(call.c_str(), label, sizeof label);
  // The call is 279 characters long and the label 280; nothing is lost from its end.
  EXPECT_EQ(std::string(label), std::string(200, 'a') + "\r\n" + std::string(78, 'm'));
  char small[8];
  ring_caller_label(call.c_str(), small, sizeof small);
  EXPECT_STREQ(small, "aaaaaaa");
}

// One of the message and popnote bits is enough; the chat, files and email bits have no say.
TEST(RingTexts, TakeButtonsFollowTheMessageAndPopnoteBits) {
  struct {
    uint32_t opts;
    bool offered;
  } cases[] = {
      {CF_CHAT, false},
      {CF_CHAT | CF_INCOMING | CF_PRIVACY, false},
      {CF_CHAT | CF_MESSAGE, true},
      {CF_CHAT | CF_POPNOTE, true},
      {0x0083, true},
      {CF_CHAT | CF_FILES | CF_EMAIL, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ring_offers_take(c.opts), c.offered) << std::hex << c.opts;
}

TEST(RingTexts, PortLabelOnlyForAnUnusualPort) {
  // The buffer starts filled so that the empty label for 54637 has to be written, not just left
  // over.
  char text[8] = "x";
  ring_port_label(54637, text, sizeof text);
  EXPECT_STREQ(text, "");
  ring_port_label(5315, text, sizeof text);
  EXPECT_STREQ(text, "5315");
  ring_port_label(65535, text, sizeof text);
  EXPECT_STREQ(text, "65535");
}
