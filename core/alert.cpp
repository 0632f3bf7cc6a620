// The formatted forms of the report and question boxes.
#include <cstdarg>
#include <cstdio>

#include "core/ui_port.h"

static constexpr int ALERT_TEXT_SIZE = 8192;

int alertf(UiWindow owner, int icon, const char* caption, const char* fmt, ...) {
  char text[ALERT_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  // Longer text is cut to 8191 characters and still ends in a NUL.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return alert_box(TEMPLATE_REPORT, owner, icon, caption, text);
}

int askf(UiWindow owner, int icon, const char* caption, const char* fmt, ...) {
  char text[ALERT_TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // Any result other than ID_YES counts as No, including a 0 from a message box that could not be
  // shown.
  return alert_box(TEMPLATE_QUESTION, owner, icon, caption, text) == ID_YES ? ID_YES : ID_NO;
}
