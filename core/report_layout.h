// Computed layouts of the report/question dialogs and of the help popup.
#pragma once
#include <cstddef>

struct LayoutRect {
  int x, y, w, h;
};

struct TextSize {
  int w, h;
};

// Measures one line of text (without its line break) in pixels.
using LineMeasure = TextSize (*)(const char* line, size_t length, void* context);

// Measures a text line by line (lines end at LF; a CR before it is not
// measured; the part after a final LF counts as a line): the widest line's
// width and the number of lines times the tallest line's height.
TextSize measure_lines(const char* text, LineMeasure measure, void* context);

// Where everything of a report (422) or question (400) dialog goes.
struct ReportLayout {
  int width, height;  // the dialog's client size
  LayoutRect text;    // control 5022
  LayoutRect icon;    // control 5277
  LayoutRect yes;     // button 6
  LayoutRect no;      // button 7
  LayoutRect oh;      // button 5274
};

// `text` is the measured text, `icon` the icon control's size, `button_w` the
// width of button 6 (or 5274 when there is none) and `button_h` its height.
ReportLayout report_layout(TextSize text, TextSize icon, int button_w, int button_h);

// The help popup's size for a text: the widest line + 24 by the number of
// lines (the part after a final LF counting as one) times the tallest line,
// but always tall enough that the text control (14 pixels less) holds every
// line that has text, whatever the font's height.
TextSize help_popup_size(const char* text, LineMeasure measure, void* context);

// The help popup's rectangle of a given size, centred on (px, py) and kept
// within the work area (0, 0, work_w, work_h).
LayoutRect help_popup_rect(TextSize size, int px, int py, int work_w, int work_h);

// The popup's text control inside it.
LayoutRect help_text_rect(const LayoutRect& popup);
