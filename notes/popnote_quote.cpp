// Quoting of popnote texts; see popnote_quote.h.
#include "notes/popnote_quote.h"

namespace {

// A text ending in LF counts one more, empty line, so for indent this is an upper bound of the
// characters added.
size_t line_count(const std::string& text) {
  size_t lines = 1;
  for (char c : text)
    if (c == '\n') ++lines;
  return lines;
}

// Example: "a\r\nb\r\n" becomes ">a\r\n>b\r\n".
bool indent(const std::string& text, std::string* out) {
  // Every line may get one more character: refuse what could pass the limit.
  if (text.empty() || line_count(text) + text.size() > NOTE_TEXT_LIMIT - 1) return false;
  std::string result;
  result.reserve(text.size() + line_count(text));
  result += '>';
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    // No ">" after a final LF, or the text would gain a line holding nothing else.
    if (text[i] == '\n' && i + 1 < text.size()) result += '>';
  }
  *out = result;
  return true;
}

bool unindent(const std::string& text, std::string* out) {
  std::string result;
  result.reserve(text.size());
  bool line_start = true;
  for (char c : text) {
    // Only the first ">" of a line goes: ">>a" becomes ">a". A ">" further in is kept.
    if (!(line_start && c == '>')) result += c;
    line_start = c == '\n';
  }
  // Characters are only ever removed, so an equal size means that nothing changed.
  if (result.size() == text.size()) return false;
  *out = result;
  return true;
}

// Counts adjacent ">" only: a line starting "> >" has depth 1.
size_t depth_at(const std::string& text, size_t start) {
  size_t depth = 0;
  while (start + depth < text.size() && text[start + depth] == '>') ++depth;
  return depth;
}

// The first pass finds the greatest depth, the second drops the lines that have it. ">>a\n>b\nc"
// has a greatest depth of 2 and becomes ">b\nc".
bool kill_indent(const std::string& text, std::string* out) {
  size_t deepest = 0;
  for (size_t start = 0; start < text.size();) {
    size_t depth = depth_at(text, start);
    if (depth > deepest) deepest = depth;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // With a single level, dropping it would remove all of the quoted text, so that is refused.
  if (deepest < 2) return false;
  std::string result;
  result.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    size_t next = end == std::string::npos ? text.size() : end + 1;
    if (depth_at(text, start) < deepest) result.append(text, start, next - start);
    start = next;
  }
  *out = result;
  return true;
}

}  // namespace

bool note_quote_text(int kind, const std::string& text, std::string* out) {
  if (!out) return false;
  switch (kind) {
    case NOTE_INDENT:
      return indent(text, out);
    case NOTE_KILL_INDENT:
      return kill_indent(text, out);
    case NOTE_UNINDENT:
      return unindent(text, out);
    default:
      return false;
  }
}

// An offset past the end counts every LF, which gives the last line.
size_t note_line_of(const std::string& text, size_t pos) {
  size_t line = 0;
  for (size_t i = 0; i < pos && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

size_t note_line_start(const std::string& text, size_t line) {
  size_t start = 0;
  while (line > 0) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return text.size();
    start = end + 1;
    --line;
  }
  return start;
}
