// Save of the Log window: the list replaces the file, after asking when the
// list does not hold the whole file.
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/tips.h"
#include "core/ui_port.h"
#include "log/log.h"

int log_format_number(char* out, int size, const char* text, int number) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  if (!text) return 0;
  // The text comes from a data file: only "%%" and one "%d" (with flags and a
  // width) are taken as conversions; anything else is copied as it stands.
  int used = 0;
  bool number_done = false;
  auto put = [&](const char* s, size_t n) {
    for (size_t i = 0; i < n && used < size - 1; ++i) out[used++] = s[i];
  };
  for (const char* p = text; *p;) {
    if (*p != '%') {
      put(p++, 1);
      continue;
    }
    if (p[1] == '%') {
      put("%", 1);
      p += 2;
      continue;
    }
    const char* q = p + 1;
    while (*q && strchr("-+ 0#", *q)) ++q;
    while (*q >= '0' && *q <= '9' && q - p < 8) ++q;
    if (!number_done && (*q == 'd' || *q == 'i' || *q == 'u')) {
      char conversion[16];
      snprintf(conversion, sizeof conversion, "%.*sd", static_cast<int>(q - p), p);
      char digits[64];
      int n = snprintf(digits, sizeof digits, conversion, number);
      if (n > 0) put(digits, strnlen(digits, sizeof digits));
      number_done = true;
      p = q + 1;
      continue;
    }
    put(p++, 1);
  }
  out[used] = '\0';
  return used;
}

namespace {

// Asks a Yes/No question whose text comes from the tips file; a missing tip
// still asks, in a plain wording of our own.
bool confirm(UiWindow owner, int tip, const char* fallback, int number) {
  char tip_text[1024];
  if (tips_lookup(nullptr, tip, tip_text, sizeof tip_text) <= 0) snprintf(tip_text, sizeof tip_text, "%s", fallback);
  char text[2048];
  log_format_number(text, sizeof text, tip_text, number);
  return askf(owner, 0, "Vesk Log", "%s", text) == ID_YES;
}

}  // namespace

int log_save(UiWindow owner) {
  if (!LogsFil[0]) return 0;
  if (log_truncated && !confirm(owner, TIP_LOG_SAVE_CUT,
                                "The window shows only the last %d lines of the log file.\n"
                                "Saving replaces the file with them.\nSave anyway?",
                                LogLines))
    return 0;
  if (log_view_filter != 0 && !confirm(owner, TIP_LOG_SAVE_FILTER,
                                       "The window shows only the kinds of lines chosen in the View menu.\n"
                                       "Saving replaces the file with them.\nSave anyway?",
                                       0))
    return 0;
  return log_save_shown();
}
