/*
 * Finds the text for a help id and falls back to a message naming the id when there is none.
 * help_text_lookup reads a help file whole and passes it to help_text_search, repeating this in
 * English when another language had no entry. The search walks the contents line by line in place
 * and copies only the entry that matches.
 */
#include "core/help_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/tips.h"

bool help_request_ignored(int id) { return id == HELP_DIALOG || id == HELP_TEXT_CENTRED || id == HELP_TEXT_LEFT; }

namespace {
// One line of the contents: [begin, end) without its line break, `next` after it.
struct Line {
  const char* begin;
  const char* end;
  const char* next;
};

Line line_at(const char* p, const char* stop) {
  const char* e = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(stop - p)));
  Line l{p, e ? e : stop, e ? e + 1 : stop};
  if (l.end > l.begin && l.end[-1] == '\r') l.end--;
  return l;
}

bool line_is(const Line& l, const char* key) {
  size_t n = strlen(key);
  return static_cast<size_t>(l.end - l.begin) == n && memcmp(l.begin, key, n) == 0;
}
}  // namespace

// An entry's text runs from the first line not starting with "@" to the next one that does. In
// "@10", "@11-", "Hello", "@12" on separate lines, ids 10 and 11 both yield "Hello" with its line
// break, centred for 10 and left-aligned for 11.
int help_text_search(const char* contents, size_t size, int id, char* out, size_t capacity, bool* centred) {
  if (!contents || !out || capacity == 0) return 0;
  // The longest key, "@-2147483648-", has 13 characters, so these buffers hold any id.
  char plain[24], left[24];
  snprintf(plain, sizeof plain, "@%d", id);
  snprintf(left, sizeof left, "@%d-", id);
  const char* stop = contents + size;

  for (const char* p = contents; p < stop;) {
    Line l = line_at(p, stop);
    p = l.next;
    bool is_plain = line_is(l, plain);
    if (!is_plain && !line_is(l, left)) continue;

    // Further id lines share the text that follows them.
    while (p < stop && *p == '@') p = line_at(p, stop).next;
    const char* text = p;
    while (p < stop && *p != '@') p = line_at(p, stop).next;
    size_t len = static_cast<size_t>(p - text);
    if (len > capacity - 1) len = capacity - 1;
    memcpy(out, text, len);
    out[len] = '\0';
    if (centred) *centred = is_plain;
    return 1;
  }
  out[0] = '\0';
  return 0;
}

// Reads a whole file; false when it cannot be read.
static bool read_all(FILE* f, std::string* contents) {
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) contents->append(chunk, n);
  return !ferror(f);
}

size_t help_text_lookup(int id, char* out, size_t capacity, bool* centred) {
  if (!out || capacity == 0) return 0;
  bool is_centred = true;
  if (id == 5116 || id == 5117 || id == 5138) {
    tips_lookup(nullptr, TIP_HELP_BUTTON, out, static_cast<int>(capacity));
    if (centred) *centred = true;
    return strlen(out);
  }

  int state = LANGUAGE_UNCHOSEN;
  bool found = false;
  for (;;) {
    // tips_open gets the address of state, and the test below reads it back: none or English ends
    // the search, any other language leads to another pass with English set.
    if (FILE* f = tips_open("veskhelp", &state)) {
      std::string contents;
      if (read_all(f, &contents))
        found = help_text_search(contents.data(), contents.size(), id, out, capacity, &is_centred) != 0;
      fclose(f);
    }
    // Help missing in the user's language (often the whole file) is looked for in English.
    if (found || state == LANGUAGE_NONE || state == LANGUAGE_ENGLISH) break;
    state = LANGUAGE_ENGLISH;
  }
  if (!found) {
    snprintf(out, capacity,
             "???\nSorry, no help for item %d\nAre you missing the file:\nveskhelp\n"
             "It should be in the directory where you started Vesk.\n",
             id);
    is_centred = true;
  }
  if (centred) *centred = is_centred;
  return strlen(out);
}
