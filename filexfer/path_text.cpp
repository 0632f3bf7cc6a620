#include "filexfer/path_text.h"

#include <cstdint>
#include <cstring>

#include "platform/long_path.h"

const char PATH_ELLIPSIS[] = "\x85";

std::string path_shown(const char* path) {
  std::string shown;
  lp_to_code_page(path, &shown);
  return shown;
}

std::string path_cut_middle(const char* path, size_t max) {
  const std::string shown = path_shown(path);
  const size_t n = shown.size();
  if (n <= max) return shown;
  if (max < 8) return shown.substr(0, max);
  const size_t keep = max - 1;
  const size_t tail = keep * 2 / 3;  // the end names the file: give it more
  const size_t head = keep - tail;
  return shown.substr(0, head) + PATH_ELLIPSIS + shown.substr(n - tail);
}

namespace {

// The length of the UTF-8 sequence at s (at most `left` bytes), 0 when none
// starts there; *value gets its code point.
size_t sequence(const unsigned char* s, size_t left, uint32_t* value) {
  const unsigned char c = s[0];
  size_t more = 0;
  uint32_t least = 0;
  if (c < 0x80) {
    *value = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    more = 1, *value = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    more = 2, *value = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    more = 3, *value = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (more >= left) return 0;
  for (size_t i = 1; i <= more; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    *value = (*value << 6) | (s[i] & 0x3F);
  }
  if (*value < least || *value > 0x10FFFF || (*value >= 0xD800 && *value <= 0xDFFF)) return 0;
  return more + 1;
}

}  // namespace

bool path_is_utf8(const char* text, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    uint32_t value = 0;
    const size_t n = sequence(s + at, length - at, &value);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

size_t path_wide_length(const char* text, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  for (size_t at = 0; at < length;) {
    uint32_t value = 0;
    const size_t n = sequence(s + at, length - at, &value);
    units += n == 0 ? 1 : (value >= 0x10000 ? 2 : 1);
    at += n == 0 ? 1 : n;
  }
  return units;
}
