/*
 * Turns what the Setup dialog's fields hold into values that can be stored, and back into text.
 * Number fields are read by one parser for checking and by a more lenient one for spin clicks,
 * whose result then goes through a step function that brings it into range. The mail address is
 * split for editing and joined again for storing. Nothing is kept between calls; results leave
 * through the return value or the caller's buffer.
 */
#include "ui/setup_rules.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/text_utils.h"

HttpEnabling setup_http_enabling(bool accept_www, bool redirect) {
  HttpEnabling e;
  e.log_headers = accept_www;
  e.redirect_box = accept_www;
  // The URL and the file fields exclude each other: with WWW accepted, exactly one of the two
  // groups is enabled; without it, neither.
  e.redirect_url = accept_www && redirect;
  e.files = accept_www && !redirect;
  return e;
}

namespace {

int clamp(int value, int min, int max) { return value < min ? min : (value > max ? max : value); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Copies at most `limit` characters of [begin, end) into out.
void copy_part(const char* begin, const char* end, size_t limit, char* out, size_t size) {
  size_t n = static_cast<size_t>(end - begin);
  if (n > limit) n = limit;
  // Needs size to be at least 1, because size - 1 would wrap round for 0.
  if (n >= size) n = size - 1;
  memcpy(out, begin, n);
  out[n] = '\0';
}

}  // namespace

int setup_spin_step(int value, int delta, int step, int min, int max) {
  if (delta == 0) return clamp(value, min, max);
  // Added in long long, so a value near INT_MAX cannot overflow before the range check.
  long long next = static_cast<long long>(value) + (delta > 0 ? step : -step);
  if (next < min) return min;
  if (next > max) return max;
  return static_cast<int>(next);
}

int setup_buffer_step(int value, int delta) {
  if (delta == 0) return clamp(value, SETUP_BUFFER_MIN, SETUP_BUFFER_MAX);
  long long v = value;
  long long next;
  if (delta > 0) {
    // From 300 upward: 300 / 256 is 1, plus 1 is 2, so the result is 512.
    next = (v / SETUP_BUFFER_STEP + 1) * SETUP_BUFFER_STEP;
    if (v < 0) next = SETUP_BUFFER_MIN;
  } else if (v % SETUP_BUFFER_STEP == 0) {
    next = v - SETUP_BUFFER_STEP;
  } else {
    next = (v / SETUP_BUFFER_STEP) * SETUP_BUFFER_STEP;  // 32,767 goes to 32,512
  }
  // Down from 256 gives 0 and comes back as 256; up from 32,767 gives 32,768 and comes back as
  // 32,767.
  if (next < SETUP_BUFFER_MIN) return SETUP_BUFFER_MIN;
  if (next > SETUP_BUFFER_MAX) return SETUP_BUFFER_MAX;
  return static_cast<int>(next);
}

int setup_buffer_clamp(int value) {
  if (value < SETUP_BUFFER_MIN) return SETUP_BUFFER_MIN;
  if (value > SETUP_BUFFER_MAX - 1) return SETUP_BUFFER_MAX;
  return value;
}

bool setup_parse_number(const char* text, int min, int max, int* out) {
  if (!text) return false;
  while (is_blank(*text)) ++text;
  if (*text < '0' || *text > '9') return false;
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    // Checked after each digit, so even a very long row of digits cannot overflow the long long.
    // *out stays untouched on every false return.
    if (value > INT_MAX) return false;
    ++text;
  }
  while (is_blank(*text)) ++text;
  if (*text) return false;
  if (value < min || value > max) return false;
  *out = static_cast<int>(value);
  return true;
}

// Text after the digits is ignored, so "12abc" gives 12, and a number too large becomes INT_MAX.
// The range is left to the step function.
int setup_spin_value(const char* text, int fallback) {
  if (!text) return fallback;
  while (is_blank(*text)) ++text;
  if (*text < '0' || *text > '9') return fallback;
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) return INT_MAX;
    ++text;
  }
  return static_cast<int>(value);
}

void setup_email_split(const char* email, char* name, size_t name_size, char* address, size_t address_size) {
  name[0] = '\0';
  address[0] = '\0';
  if (!email) return;
  const char* open = strchr(email, '<');
  if (!open) {
    copy_part(email, email + strlen(email), SETUP_EMAIL_PART, address, address_size);
    return;
  }
  // Tidy the whole name before cutting it, so that blanks and quotes around it
  // do not use up its 64 characters.
  char before[256];
  copy_part(email, open, sizeof before - 1, before, sizeof before);
  tidy_text(before);
  copy_part(before, before + strlen(before), SETUP_EMAIL_PART, name, name_size);
  const char* start = open + 1;
  const char* close = strchr(start, '>');
  // Without a closing ">" the rest of the text is the address.
  copy_part(start, close ? close : start + strlen(start), SETUP_EMAIL_PART, address, address_size);
}

void setup_email_join(const char* name, const char* address, char* out, size_t size) {
  char n[SETUP_EMAIL_PART + 1], a[SETUP_EMAIL_PART + 1];
  copy_part(name, name + strlen(name), SETUP_EMAIL_PART, n, sizeof n);
  copy_part(address, address + strlen(address), SETUP_EMAIL_PART, a, sizeof a);
  tidy_text(n);
  tidy_text(a);
  if (n[0] && a[0]) {
    snprintf(out, size, "\"%s\"<%s>", n, a);
  } else {
    snprintf(out, size, "%s%s", n, a);
  }
}

bool setup_email_part_ok(const char* part) { return !strchr(part, '<') && !strchr(part, '>'); }

bool setup_folder_normalise(const char* typed, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = '\0';
  const char* begin = typed;
  while (is_blank(*begin)) ++begin;
  const char* end = begin + strlen(begin);
  while (end > begin && is_blank(end[-1])) --end;
  if (end == begin) return true;
  // All backslashes at the end are dropped and one is put back, so "in\\\" becomes "in\". "in/"
  // stays as it is.
  const char* last = end;
  while (last > begin && last[-1] == '\\') --last;
  // A folder given with a slash at its end already has its separator.
  bool slash = last > begin && last[-1] == '/';
  size_t n = static_cast<size_t>(last - begin);
  size_t need = n + (slash ? 0 : 1);
  if (need >= size) return false;
  memcpy(out, begin, n);
  if (!slash) out[n++] = '\\';
  out[n] = '\0';
  return true;
}

int setup_merge_bits(int old_value, int shown, int bits) {
  // With old value 13, shown 6 and bits 2, keep is 9 and put is 2, which gives 11.
  unsigned keep = static_cast<unsigned>(old_value) & ~static_cast<unsigned>(shown);
  unsigned put = static_cast<unsigned>(bits) & static_cast<unsigned>(shown);
  return static_cast<int>(keep | put);
}

int setup_percent_count(const char* text) {
  int count = 0;
  for (; text && *text; ++text) count += *text == '%';
  return count;
}

const char* setup_dyndns_text(int state) {
  switch (state) {
    case 1:
      return "DNS ENABLED";
    case 2:
      return "DNS AUTOMATIC";
    default:
      return "Press to Enable";
  }
}

void setup_hitcount_label(long hits, char* out, size_t size) { snprintf(out, size, "Reset Hitcount %12ld", hits); }
