// Escaped and scrambled text of the settings file.
#include "core/settings_codec.h"

#include <cstdio>
#include <cstring>

namespace {

// The fixed parts of the scramble: a starting byte, and the texts standing in
// for an empty server or user name. Changing them makes every stored password
// unreadable, so they never change.
constexpr unsigned char SCRAMBLE_SEED = 0xA7;
constexpr const char* SCRAMBLE_NO_SERVER = "Vsk";
constexpr const char* SCRAMBLE_NO_USER = "nUs";

struct Escape {
  char byte;
  char letter;
};
constexpr Escape ESCAPES[] = {
    {'\a', 'a'}, {'\t', 't'}, {'\n', 'n'}, {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}, {'\\', '\\'},
};

unsigned char rotate_right(unsigned char m) { return static_cast<unsigned char>((m >> 1) | ((m & 1) << 7)); }

}  // namespace

int settings_escape(const char* text, char* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  int n = 0;
  for (const char* p = text ? text : ""; *p; ++p) {
    char letter = 0;
    for (const Escape& e : ESCAPES)
      if (e.byte == *p) letter = e.letter;
    int need = letter ? 2 : 1;
    if (n + need > capacity - 1) break;
    if (letter) {
      out[n++] = '\\';
      out[n++] = letter;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
  return n;
}

int settings_unescape(const char* value, char* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  int n = 0;
  for (const char* p = value ? value : ""; *p && n < capacity - 1; ++p) {
    if (*p != '\\') {
      out[n++] = *p;
      continue;
    }
    if (!*++p) break;  // a backslash at the very end ends the text
    char byte = *p;    // any other letter stands for itself
    for (const Escape& e : ESCAPES)
      if (e.letter == *p) byte = e.byte;
    out[n++] = byte;
  }
  out[n] = '\0';
  return n;
}

unsigned char settings_scramble_key(const char* server, const char* user) {
  unsigned char m = SCRAMBLE_SEED;
  const char* s = server && server[0] ? server : SCRAMBLE_NO_SERVER;
  const char* u = user && user[0] ? user : SCRAMBLE_NO_USER;
  for (; *s; ++s) m ^= static_cast<unsigned char>(*s);
  for (; *u; ++u) m ^= static_cast<unsigned char>(*u);
  return m;
}

int settings_scramble(const char* password, const char* server, const char* user, char* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  unsigned char m = settings_scramble_key(server, user);
  int n = 0;
  for (const char* p = password ? password : ""; *p && n + 3 <= capacity - 1; ++p) {
    snprintf(out + n, 4, "%03o", static_cast<unsigned char>(*p) ^ m);
    n += 3;
    m = rotate_right(m);
  }
  out[n] = '\0';
  return n;
}

int settings_unscramble(const char* value, const char* server, const char* user, char* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  unsigned char m = settings_scramble_key(server, user);
  const char* v = value ? value : "";
  size_t len = strlen(v);
  int n = 0;
  // An incomplete last group is ignored.
  for (size_t i = 0; i + 3 <= len && n < capacity - 1; i += 3) {
    int byte = (v[i] & 3) * 64 + (v[i + 1] & 7) * 8 + (v[i + 2] & 7);
    char c = static_cast<char>(byte ^ m);
    if (!c) break;
    out[n++] = c;
    m = rotate_right(m);
  }
  out[n] = '\0';
  return n;
}

bool settings_is_scrambled(const char* value) {
  size_t len = value ? strlen(value) : 0;
  if (len % 3) return false;
  for (size_t i = 0; i < len; ++i)
    if (value[i] < '0' || value[i] > '7') return false;
  return true;
}
