/*
 * Checks that a call request holds its kind and target and leaves an absent text null.
 */
#include <gtest/gtest.h>

#include "core/call_record.h"

TEST(CallRequest, CopiesTextsAndAllowsNone) {
  CallRequest* r = call_request_new(2, "pc7", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, 2);
  EXPECT_STREQ(r->target, "pc7");
  EXPECT_EQ(r->text, nullptr);
  call_request_free(r);
}
