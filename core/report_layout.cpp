/*
 * Turns measured text into sizes and rectangles by arithmetic alone. The font stays behind the
 * LineMeasure callback, so nothing here touches a window. A caller measures first, then passes the
 * size on to the placing functions.
 */
#include "core/report_layout.h"

#include <cstring>

TextSize measure_lines(const char* text, LineMeasure measure, void* context) {
  TextSize total{0, 0};
  if (!text || !measure) return total;
  int lines = 0;
  int tallest = 0;
  const char* p = text;
  for (;;) {
    const char* nl = strchr(p, '\n');
    size_t len = nl ? static_cast<size_t>(nl - p) : strlen(p);
    size_t shown = (len > 0 && p[len - 1] == '\r') ? len - 1 : len;
    TextSize s = measure(p, shown, context);
    if (s.w > total.w) total.w = s.w;
    if (s.h > tallest) tallest = s.h;
    lines++;
    if (!nl) break;
    p = nl + 1;
  }
  total.h = lines * tallest;
  return total;
}

// Text 200x40, icon 32x32 and buttons 80x24 give a width of 284 and a height of 128, with yes at x
// 52, no at 152 and oh at 102.
ReportLayout report_layout(TextSize text, TextSize icon, int button_w, int button_h) {
  ReportLayout l{};
  int w = text.w + 6;
  int h = text.h + 6;
  // At this least width the yes button starts a quarter of a button to the right of the icon, so
  // they never overlap.
  int width = button_w / 2 + 2 * icon.w + 2 * button_w + 20;
  if (width < w + 20) width = w + 20;
  l.width = width;
  l.height = h + icon.h + 50;
  l.text = {10, 10, width - 20, h};
  l.icon = {0, h + 20, icon.w, icon.h};
  l.yes = {width / 2 - button_w - 10, h + 20, button_w, button_h};
  l.no = {width / 2 + 10, h + 20, button_w, button_h};
  // Centred on the same row, this overlaps both yes and no: a dialog can show either the pair or
  // this one.
  l.oh = {width / 2 - button_w / 2, h + 20, button_w, button_h};
  return l;
}

TextSize help_popup_size(const char* text, LineMeasure measure, void* context) {
  if (!text) text = "";
  TextSize total = measure_lines(text, measure, context);
  int lines = 1;
  for (const char* p = text; *p; p++) lines += *p == '\n';
  size_t len = strlen(text);
  int filled = (len > 0 && text[len - 1] == '\n') ? lines - 1 : lines;
  int line_h = total.h / lines;
  int h = total.h;
  if (h < filled * line_h + 14) h = filled * line_h + 14;
  return TextSize{total.w + 24, h};
}

LayoutRect help_popup_rect(TextSize size, int px, int py, int work_w, int work_h) {
  LayoutRect r{0, 0, size.w, size.h};
  r.x = px - r.w / 2;
  r.y = py - r.h / 2;
  if (r.x + r.w > work_w) r.x = work_w - r.w;
  if (r.y + r.h > work_h) r.y = work_h - r.h;
  // Done last, so a popup larger than the work area keeps its top left corner visible.
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  return r;
}

LayoutRect help_text_rect(const LayoutRect& popup) { return {6, 6, popup.w - 14, popup.h - 14}; }
