#include "core/tips.h"

#include <cstring>

#include "core/ui_port.h"
#include "platform/sys.h"

static constexpr size_t TIP_NAME_LIMIT = 259;
static constexpr size_t TIP_LINE_SIZE = 1024;  // a line is read up to 1,023 characters

const char* tips_extension(int language) {
  switch (language) {
    case 7:
      return ".deu";
    case 10:
      return ".esp";
    case 12:
      return ".fra";
    default:
      return ".eng";
  }
}

FILE* tips_open(const char* name, int* state) {
  if (!name || !state) return nullptr;
  size_t len = strlen(name);
  if (len > TIP_NAME_LIMIT) {
    *state = LANGUAGE_NONE;
    return nullptr;
  }
  if (*state == LANGUAGE_UNCHOSEN) {
    if (FILE* bare = fopen(name, "rb")) return bare;
  }
  int language = *state > 0 ? *state : static_cast<int>(sys_default_locale() & 0x3ff);
  if (language != 7 && language != 10 && language != 12) language = LANGUAGE_ENGLISH;
  *state = language;
  char path[TIP_NAME_LIMIT + 8];
  snprintf(path, sizeof path, "%s%s", name, tips_extension(language));
  return fopen(path, "rb");
}

size_t tips_unescape(const char* text, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  size_t n = 0;
  for (const char* p = text; *p && *p != '\r' && *p != '\n' && n + 1 < capacity; p++) {
    char c = *p;
    if (c == '\\') {
      switch (p[1]) {
        case 'a':
          c = '\a';
          p++;
          break;
        case 'f':
          c = '\f';
          p++;
          break;
        case 'n':
          c = '\n';
          p++;
          break;
        case 'r':
          c = '\r';
          p++;
          break;
        case 't':
          c = '\t';
          p++;
          break;
        default:
          break;  // the backslash stays; the next character follows as it is
      }
    }
    out[n++] = c;
  }
  out[n] = '\0';
  return n;
}

// Reads one line of at most TIP_LINE_SIZE - 1 characters; the rest of a longer
// line is skipped so that it is never taken for a line of its own.
static bool read_line(FILE* f, char* line) {
  if (!fgets(line, TIP_LINE_SIZE, f)) return false;
  size_t len = strlen(line);
  if (len == TIP_LINE_SIZE - 1 && line[len - 1] != '\n') {
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
    }
  }
  return true;
}

// Searches one open file for the key; true when found (text in `out`).
static bool search_tips(FILE* f, const char* key, char* out, size_t capacity) {
  size_t key_len = strlen(key);
  char line[TIP_LINE_SIZE];
  while (read_line(f, line)) {
    if (strncmp(line, key, key_len) != 0) continue;
    const char* p = line + key_len;
    while (*p == ' ' || *p == '\t') p++;
    tips_unescape(p, out, capacity);
    return true;
  }
  return false;
}

int tips_lookup(UiWindow control, int id, char* buffer, int length) {
  bool usable_buffer = buffer && length > 0;
  if (!control && !usable_buffer) return 0;

  char key[24];
  snprintf(key, sizeof key, "@%d ", id);
  char text[TIP_LINE_SIZE];
  text[0] = '\0';

  int state = LANGUAGE_UNCHOSEN;
  bool found = false;
  bool any_file = false;
  for (;;) {
    if (FILE* f = tips_open("vesktips", &state)) {
      any_file = true;
      found = search_tips(f, key, text, sizeof text);
      fclose(f);
    }
    // A tip missing from (or a file missing in) the user's language is
    // looked for in English.
    if (found || state == LANGUAGE_NONE || state == LANGUAGE_ENGLISH) break;
    state = LANGUAGE_ENGLISH;
  }
  if (!any_file) return 0;

  // The control shows what the buffer got (the status line takes 255 characters).
  if (usable_buffer) snprintf(buffer, static_cast<size_t>(length), "%s", text);
  if (control) set_window_textf(control, "%s", usable_buffer ? buffer : text);
  return found ? static_cast<int>(strlen(text)) : 0;
}
