/*
 * Turns one received path component into a name Windows can store, and checks that a finished path
 * lies below a folder. Components arrive as pointer and length, so a caller can pass slices of a
 * longer path without terminating them. Nothing is kept between calls: safe_component writes a new
 * name, while safe_path_below judges a path and changes nothing.
 */
#include "filexfer/safe_path.h"

#include <cstring>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool replaced(unsigned char c) { return c < 32 || c == 127 || strchr(":*?\"<>|\\/", c) != nullptr; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The base name (before the first dot, trailing blanks ignored) is a device.
bool is_device_name(const char* name, size_t length) {
  size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  char word[8];
  // The longest entry, CONOUT$, has 7 characters, so this bound also keeps word within its 8
  // bytes, terminator included.
  if (base < 3 || base > 7) return false;
  for (size_t i = 0; i < base; ++i) word[i] = upper(name[i]);
  word[base] = '\0';
  static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* f : fixed)
    if (strcmp(word, f) == 0) return true;
  return base == 4 && (strncmp(word, "COM", 3) == 0 || strncmp(word, "LPT", 3) == 0) && word[3] >= '1' &&
         word[3] <= '9';
}

}  // namespace

bool safe_component_dropped(const char* component, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (component[i] != '.' && component[i] != ' ') return false;
  return true;
}

size_t safe_component(const char* component, size_t length, char* out, size_t capacity) {
  while (length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ')) --length;
  const bool device = is_device_name(component, length);
  // "nul .txt" has the base "nul", so its 8 characters become 9 with the "_" and need a capacity
  // of 10.
  const size_t total = (length == 0 ? 1 : length) + (device ? 1 : 0);
  if (total + 1 > capacity) return 0;
  size_t n = 0;
  if (device) out[n++] = '_';
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(component[i]);
    out[n++] = replaced(c) ? '_' : static_cast<char>(c);
  }
  if (length == 0) out[n++] = '_';
  out[n] = '\0';
  return n;
}

bool safe_path_below(const char* folder, const char* target) {
  // The prefix must match byte for byte, so a difference in case or separator style gives false.
  const size_t n = strlen(folder);
  if (n == 0 || strncmp(folder, target, n) != 0) return false;
  const char* rest = target + n;
  // A target equal to the folder names nothing below it.
  if (*rest == '\0') return false;
  if (!is_separator(folder[n - 1])) {
    // The folder must end at a separator, not in the middle of a name.
    if (!is_separator(*rest)) return false;
    ++rest;
  }
  if (is_separator(*rest)) return false;
  while (*rest) {
    const char* end = rest;
    while (*end && !is_separator(*end)) ++end;
    const size_t length = static_cast<size_t>(end - rest);
    if (safe_component_dropped(rest, length) || memchr(rest, ':', length)) return false;
    if (*end == '\0') break;
    rest = end + 1;
    if (*rest == '\0') return false;  // a trailing separator names no file
  }
  return true;
}
