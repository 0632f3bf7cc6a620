// Reply target and save path of a popnote; see popnote_reply.h.
#include "notes/popnote_reply.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "notes/popnote_received.h"

namespace {

// Works out where a reply goes and which file is proposed for a saved note. The target is the word
// after the address in a matching caret line, otherwise the caller part of the title, and
// note_reply_request hands it on with the text. The save path joins the messages file's folder to
// a cleaned caller name. Results go into buffers the caller supplies, and nothing is kept between
// calls.
size_t copy_cut(const char* text, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  int n = snprintf(out, capacity, "%s", text ? text : "");
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

bool unsafe_in_name(unsigned char c) { return c < 0x20 || c == 0x7f || strchr("\\/:*?\"<>|", c) != nullptr; }

}  // namespace

size_t note_reply_target(const char* caret_line, const char* title, char* out, size_t capacity) {
  char line[NOTE_REPLY_LINE + 1] = "";
  if (caret_line) snprintf(line, sizeof line, "%s", caret_line);
  char word[NOTE_REPLY_LINE + 1];
  // The starred numbers are matched but not counted, so 1 means that the word itself was read. The
  // width 252 leaves the last byte of `word` for the terminator.
  if (sscanf(line, "X-Vesk: %*d.%*d.%*d.%*d %252s", word) == 1) return copy_cut(word, out, capacity);
  return copy_cut(note_title_caller(title ? title : "").c_str(), out, capacity);
}

CallRequest* note_reply_request(int kind, const char* caret_line, const char* title, const char* text) {
  char target[CALL_TEXT_SIZE];
  note_reply_target(caret_line, title, target, sizeof target);
  return call_request_new(kind, target, text ? text : "");
}

bool note_save_path(const char* messages_file, const char* title, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  out[0] = '\0';
  const char* file = messages_file ? messages_file : "";
  const char* slash = strrchr(file, '\\');
  // -1 marks a missing backslash, because 0 is a real length: "\m.txt" has an empty folder.
  int folder_length = slash ? static_cast<int>(slash - file) : -1;

  char name[300];
  const std::string caller = note_title_caller(title ? title : "");
  const char* from = caller.c_str();
  // "a/b+c" is cut to "a/b" here and becomes "a_b" in the loop.
  size_t length = strcspn(from, ":+");
  if (length > sizeof name - 1) length = sizeof name - 1;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(from[i]);
    name[i] = unsafe_in_name(c) ? '_' : static_cast<char>(c);
  }
  name[length] = '\0';

  int n = folder_length >= 0 ? snprintf(out, capacity, "%.*s\\note_%s.txt", folder_length, file, name)
                             : snprintf(out, capacity, "C:\\TMP\\note_%s.txt", name);
  // snprintf returns the length it needed, so a cut path is noticed and emptied, not handed out.
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}
