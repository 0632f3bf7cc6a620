#include <gtest/gtest.h>

#include "core/report_layout.h"

namespace {
// Fixed metrics: every character 7 pixels wide, every line 13 pixels tall.
TextSize fixed_metrics(const char*, size_t length, void*) { return {static_cast<int>(length) * 7, 13}; }

constexpr TextSize kIcon{32, 32};
constexpr int kButtonW = 75;
constexpr int kButtonH = 23;
}  // namespace

TEST(MeasureLines, CountsLinesAndWidestLine) {
  struct Case {
    const char* text;
    int w, h;
  } cases[] = {
      {"one", 21, 13},
      {"first\nsecond line\nthird", 77, 39},
      {"ends with a break\n", 119, 26},  // the part after the last break is a line
      {"crlf\r\nx", 28, 26},             // a CR before the break is not measured
      {"", 0, 13},
  };
  for (const auto& c : cases) {
    TextSize s = measure_lines(c.text, fixed_metrics, nullptr);
    EXPECT_EQ(s.w, c.w) << c.text;
    EXPECT_EQ(s.h, c.h) << c.text;
  }
}

TEST(ReportLayout, ThreeLinesMakeThreeLineHeightsPlusMargins) {
  TextSize text = measure_lines("A report\nof three\nlines", fixed_metrics, nullptr);
  ReportLayout l = report_layout(text, kIcon, kButtonW, kButtonH);
  int h = 3 * 13 + 6;
  EXPECT_EQ(l.text.h, h);
  EXPECT_EQ(l.height, h + kIcon.h + 50);
  EXPECT_EQ(l.text.x, 10);
  EXPECT_EQ(l.text.y, 10);
  EXPECT_EQ(l.icon.y, h + 20);
  EXPECT_EQ(l.oh.y, h + 20);
  EXPECT_EQ(l.oh.x, l.width / 2 - kButtonW / 2);
}

TEST(ReportLayout, ShortTextStillLeavesRoomForTheButtons) {
  TextSize text = measure_lines("Ok", fixed_metrics, nullptr);
  ReportLayout l = report_layout(text, kIcon, kButtonW, kButtonH);
  EXPECT_EQ(l.width, kButtonW / 2 + 2 * kIcon.w + 2 * kButtonW + 20);
  // Yes and No side by side, clear of the icon and inside the dialog.
  EXPECT_GE(l.yes.x, l.icon.x + l.icon.w);
  EXPECT_LE(l.yes.x + l.yes.w, l.no.x);
  EXPECT_LE(l.no.x + l.no.w, l.width);
  EXPECT_LE(l.oh.y + l.oh.h, l.height);
  EXPECT_EQ(l.text.w, l.width - 20);
}

TEST(ReportLayout, WideTextWidensTheDialog) {
  TextSize text{600, 13};
  ReportLayout l = report_layout(text, kIcon, kButtonW, kButtonH);
  EXPECT_EQ(l.width, 606 + 20);
  EXPECT_EQ(l.text.w, 606);
}

TEST(HelpPopupSize, LinesTimesTallestPlusRoomForTheFrame) {
  struct Case {
    const char* text;
    int line_h;
    int w, h;
    int filled;  // lines that hold text
  } cases[] = {
      // A help entry ends in a line break: the empty last line pays for the frame.
      {"one\r\nthree\r\n", 16, 5 * 7 + 24, 3 * 16, 2},
      // A small font would clip the text: the popup grows to hold it.
      {"one\r\nthree\r\n", 12, 5 * 7 + 24, 2 * 12 + 14, 2},
      // No final break: the last line still fits.
      {"one\nthree", 16, 5 * 7 + 24, 2 * 16 + 14, 2},
      {"", 13, 24, 13 + 14, 1},
  };
  for (const auto& c : cases) {
    int line_h = c.line_h;
    auto measure = [](const char*, size_t length, void* ctx) {
      return TextSize{static_cast<int>(length) * 7, *static_cast<int*>(ctx)};
    };
    TextSize s = help_popup_size(c.text, measure, &line_h);
    EXPECT_EQ(s.w, c.w) << c.text;
    EXPECT_EQ(s.h, c.h) << c.text << " at " << c.line_h;
    // The text control inside always holds the lines that have text.
    LayoutRect inner = help_text_rect(help_popup_rect(s, 400, 300, 1280, 1024));
    EXPECT_GE(inner.h, c.filled * c.line_h) << c.text;
  }
}

TEST(HelpPopupRect, CentredOnThePointAndKeptOnTheWorkArea) {
  TextSize size{200, 52};
  struct Case {
    int px, py, x, y;
  } cases[] = {
      {500, 400, 400, 374},     // centred on the point
      {10, 10, 0, 0},           // left/top clamped to 0
      {1270, 1020, 1080, 972},  // right/bottom clamped to the work area
  };
  for (const auto& c : cases) {
    LayoutRect r = help_popup_rect(size, c.px, c.py, 1280, 1024);
    EXPECT_EQ(r.w, 200);
    EXPECT_EQ(r.h, 52);
    EXPECT_EQ(r.x, c.x) << c.px;
    EXPECT_EQ(r.y, c.y) << c.py;
  }
  LayoutRect inner = help_text_rect(help_popup_rect(size, 500, 400, 1280, 1024));
  EXPECT_EQ(inner.x, 6);
  EXPECT_EQ(inner.y, 6);
  EXPECT_EQ(inner.w, 186);
  EXPECT_EQ(inner.h, 38);
}

TEST(HelpPopupRect, LargerThanTheWorkAreaStartsAtTheCorner) {
  LayoutRect r = help_popup_rect(TextSize{2024, 1500}, 640, 512, 1280, 1024);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
}
