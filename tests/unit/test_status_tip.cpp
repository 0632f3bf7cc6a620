#include <gtest/gtest.h>

#include "core/status_tip.h"

namespace {
int a, b;  // two controls
const void* A = &a;
const void* B = &b;
}  // namespace

TEST(StatusTip, ShowsOnlyAfterTheMouseRestsOnAControl) {
  StatusTipState s;
  // First event notes the control, two more are counted, the next shows it.
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_SHOW);
  // Once shown, resting on it shows nothing again.
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
}

TEST(StatusTip, QuickMovesAcrossControlsShowNothing) {
  StatusTipState s;
  const void* path[] = {A, A, B, B, A, A, B, A, B, B};
  for (const void* w : path) EXPECT_EQ(status_tip_step(&s, w, HIT_CLIENT), TIP_WAIT);
  // Resting on B now shows B.
  EXPECT_EQ(status_tip_step(&s, B, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, B, HIT_CLIENT), TIP_SHOW);
}

TEST(StatusTip, LeavingTheClientAreaClearsAndComingBackShowsAgain) {
  StatusTipState s;
  for (int i = 0; i < 3; i++) status_tip_step(&s, A, HIT_CLIENT);
  ASSERT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_SHOW);
  EXPECT_EQ(status_tip_step(&s, A, 2 /* caption */), TIP_CLEAR);
  EXPECT_EQ(status_tip_step(&s, nullptr, 0), TIP_CLEAR);
  for (int i = 0; i < 3; i++) EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_WAIT);
  EXPECT_EQ(status_tip_step(&s, A, HIT_CLIENT), TIP_SHOW);
}

TEST(StatusTip, ComboEditSpeaksForItsComboBox) {
  EXPECT_EQ(status_tip_id(1001, 5123), 5123);
  EXPECT_EQ(status_tip_id(5004, 310), 5004);
}
