#include "core/text_utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys.h"

namespace {
const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// ASCII only, whatever the C library's locale: the same answer on every system.
int fold(char c) {
  const int u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
}

// Writes the fixed part of the line; the length, or 0 when it did not fit.
size_t format_date(char* buffer, size_t capacity, const struct tm& t, const char* tail) {
  int n = snprintf(buffer, capacity, "Date: %s, %02d %s %04d %02d:%02d:%02d%s", text_day_name(t.tm_wday), t.tm_mday,
                   text_month_name(t.tm_mon), t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, tail);
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}
}  // namespace

int text_compare_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = fold(*a);
    const int y = fold(*b);
    if (x != y || x == 0) return x - y;
  }
}

bool text_equal_nocase(const char* a, const char* b) { return text_compare_nocase(a, b) == 0; }

bool text_starts_nocase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (fold(*text) != fold(*prefix)) return false;
  return true;
}

const char* text_month_name(int month) { return MONTHS[(month % 12 + 12) % 12]; }

const char* text_day_name(int weekday) { return DAYS[(weekday % 7 + 7) % 7]; }

size_t date_line_at(char* buffer, size_t capacity, time_t when, int utc, long zone_west) {
  if (!buffer || capacity == 0) return 0;
  struct tm t;
  bool ok = utc ? sys_utc_time(when, &t) : sys_local_time(when, &t);
  if (!ok) {
    buffer[0] = '\0';
    return 0;
  }
  if (utc) return format_date(buffer, capacity, t, " GMT");

  size_t len = format_date(buffer, capacity, t, "");
  if (len == 0) return 0;
  // zone_west counts seconds west of UTC, so its sign is reversed in the text: 18000 gives "
  // -0500" and -19800 gives " +0530". A zero zone adds nothing.
  long away = zone_west < 0 ? -zone_west : zone_west;
  long hours = away / 3600;
  long minutes = (away % 3600) / 60;
  // Six characters are the space, the sign and four digits; the strict comparison leaves room for
  // the NUL.
  if ((hours != 0 || minutes != 0) && len + 6 < capacity) {
    char sign = zone_west > 0 ? '-' : '+';
    len += static_cast<size_t>(snprintf(buffer + len, capacity - len, " %c%02ld%02ld", sign, hours % 100, minutes));
  }
  return len;
}

size_t date_line(char* buffer, size_t capacity, int utc, long offset) {
  return date_line_at(buffer, capacity, sys_now() + offset, utc, utc ? 0 : sys_standard_offset());
}

// Writing in place works because out never passes the character being read. Quotes are stripped
// only at the ends.
void tidy_text(char* text) {
  if (!text) return;
  for (char* p = text; *p; p++)
    if (*p == '\t') *p = ' ';
  const char* start = text;
  while (*start == ' ' || *start == '"') start++;
  size_t len = strlen(start);
  while (len > 0 && (start[len - 1] == ' ' || start[len - 1] == '"')) len--;
  size_t out = 0;
  for (size_t i = 0; i < len; i++) {
    if (start[i] == ' ' && out > 0 && text[out - 1] == ' ') continue;
    text[out++] = start[i];
  }
  text[out] = '\0';
}

// The selection is a folder, then names, each ended by a NUL, with an empty name last; even a
// single path needs that second NUL. The caller frees the result.
char* expand_file_selection(const char* selection) {
  if (!selection) return nullptr;
  const char* folder = selection;
  size_t folder_len = strlen(folder);
  const char* names = folder + folder_len + 1;

  if (folder_len == 0 || *names == '\0') {
    // One full path (or nothing): a one-entry list.
    char* list = static_cast<char*>(malloc(folder_len + 2));
    if (!list) return nullptr;
    memcpy(list, folder, folder_len);
    list[folder_len] = '\0';
    list[folder_len + 1] = '\0';
    return list;
  }

  // A drive root comes back with its backslash already there.
  bool has_slash = folder[folder_len - 1] == '\\' || folder[folder_len - 1] == '/';
  // Starts at 1 for the list's closing NUL. Folder "C:\d" with names "a" and "b" needs 1 + 7 + 7 =
  // 15 bytes.
  size_t total = 1;
  for (const char* n = names; *n; n += strlen(n) + 1) total += folder_len + (has_slash ? 0 : 1) + strlen(n) + 1;

  char* list = static_cast<char*>(malloc(total));
  if (!list) return nullptr;
  char* out = list;
  for (const char* n = names; *n; n += strlen(n) + 1) {
    memcpy(out, folder, folder_len);
    out += folder_len;
    if (!has_slash) *out++ = '\\';
    size_t name_len = strlen(n);
    memcpy(out, n, name_len + 1);
    out += name_len + 1;
  }
  *out = '\0';
  return list;
}

size_t text_base64(const unsigned char* data, size_t length, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  out[0] = '\0';
  const size_t needed = (length + 2) / 3 * 4;
  if (needed >= capacity) return 0;
  size_t o = 0;
  for (size_t i = 0; i < length; i += 3) {
    const size_t left = length - i;
    const unsigned v = (data[i] << 16) | (left > 1 ? data[i + 1] << 8 : 0) | (left > 2 ? data[i + 2] : 0);
    out[o++] = BASE64[(v >> 18) & 63];
    out[o++] = BASE64[(v >> 12) & 63];
    out[o++] = left > 1 ? BASE64[(v >> 6) & 63] : '=';
    out[o++] = left > 2 ? BASE64[v & 63] : '=';
  }
  out[o] = '\0';
  return o;
}
