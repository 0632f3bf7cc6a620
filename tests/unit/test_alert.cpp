/*
 * Checks that alertf() and askf() format their arguments into one text and pass it to alert_box,
 * where the fake records it and supplies the answer. Each test resets the fake first, so that
 * events and queued answers start empty.
 */
#include <gtest/gtest.h>

#include "core/ui_port.h"
#include "tests/fake/ui_fake.h"

TEST(Alert, ReportFormatsItsTextAndDefaultsTheCaption) {
  ui_fake::reset();
  EXPECT_EQ(alertf(nullptr, 0, nullptr, "Could Not Connect\n%s\n%d", "pc7", 10061), ID_OH);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].caption, "Vesk");
  EXPECT_EQ(alerts[0].text, "Could Not Connect\npc7\n10061");
  EXPECT_EQ(alerts[0].value, TEMPLATE_REPORT * 1000);
}

TEST(Alert, QuestionAnswersSixOrSeven) {
  ui_fake::reset();
  // Queued answers are used up in order, one for each question.
  ui_fake::answer("alert_box", ID_YES);
  ui_fake::answer("alert_box", ID_NO);
  ui_fake::answer("alert_box", 2);  // closed some other way: No
  EXPECT_EQ(askf(nullptr, 118, "Vesk Log", "Save %d lines?", 500), ID_YES);
  EXPECT_EQ(askf(nullptr, 118, "Vesk Log", "Save?"), ID_NO);
  EXPECT_EQ(askf(nullptr, 0, nullptr, "Really?"), ID_NO);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0].text, "Save 500 lines?");
  EXPECT_EQ(alerts[0].caption, "Vesk Log");
  // The icon number 118 is added to the template's thousands.
  EXPECT_EQ(alerts[0].value, TEMPLATE_QUESTION * 1000 + 118);
}

TEST(Alert, LongTextsAreCutAt8191Characters) {
  ui_fake::reset();
  // Longer than the limit, so the cut must show.
  std::string big(9000, 'z');
  alertf(nullptr, 0, nullptr, "%s", big.c_str());
  EXPECT_EQ(ui_fake::events_of("alert_box")[0].text.size(), 8191u);
}
