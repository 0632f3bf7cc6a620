// The kept-popnotes file; see popnote_file.h.
#include "notes/popnote_file.h"

#include <cstdio>
#include <cstring>

namespace {

// A header line "%d,%[^\r\n]" (the line's LF already cut off): optional
// blanks, an optional sign, digits, a comma, and the title up to a CR.
bool parse_header(const std::string& line, long* length, std::string* title) {
  // Example: "12,Bob\r" gives length 12 and title "Bob". The results are stored only once the
  // whole header has passed.
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  size_t digits = i;
  long value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    // Digits are still consumed after the value passes the limit, but no longer added. It thus
    // stays at 327,679 or less and cannot overflow, however long the number is.
    if (value <= static_cast<long>(NOTE_LINE_LIMIT)) value = value * 10 + (line[i] - '0');
    ++i;
  }
  if (i == digits || i >= line.size() || line[i] != ',') return false;
  // "-0" passes as zero; other negative lengths do not.
  if (negative && value != 0) return false;
  if (value > static_cast<long>(NOTE_LINE_LIMIT)) return false;
  size_t start = i + 1;
  size_t cr = line.find('\r', start);
  *length = value;
  *title = line.substr(start, (cr == std::string::npos ? line.size() : cr) - start);
  return true;
}

}  // namespace

// Example: title "Bob" and text "Hi" with length 2 give "2,Bob\r\nHi\r\n". The length counts the
// text alone, without the closing CR LF.
std::string note_keep_entry(const char* title, const char* text, size_t length) {
  std::string shown = title ? title : "";
  if (shown.size() > NOTE_LINE_LIMIT) shown.resize(NOTE_LINE_LIMIT);
  // A title never spans lines in the file.
  for (char& c : shown)
    if (c == '\r' || c == '\n') c = ' ';
  std::string entry = std::to_string(length) + "," + shown + "\r\n";
  if (text) entry.append(text, length);
  entry += "\r\n";
  return entry;
}

bool note_keep_append(const char* path, const char* title, const char* text, size_t length) {
  // An empty path means that notes are not kept, which counts as success so that callers raise no
  // alarm.
  if (!path || !*path) return true;
  // Without a text the length must be 0 too, or the header would promise characters that are not
  // there.
  std::string entry = note_keep_entry(title, text, text ? length : 0);
  FILE* file = fopen(path, "ab");
  if (!file) return false;
  bool written = fwrite(entry.data(), 1, entry.size(), file) == entry.size();
  if (fclose(file) != 0) written = false;
  return written;
}

// For "2,Bob\r\nHi\r\n" the header takes 7 characters and the text 2; the CR LF left over is then
// skipped as a blank line.
int note_keep_parse(const std::string& contents, const NoteFound& found) {
  int notes = 0;
  size_t pos = 0;
  while (pos < contents.size()) {
    // One line as a line reader of NOTE_LINE_LIMIT characters sees it.
    size_t end = contents.find('\n', pos);
    size_t next = end == std::string::npos ? contents.size() : end + 1;
    // A longer line is read in pieces. A piece without its LF is skipped, and the rest is judged
    // as a line of its own.
    if (next - pos > NOTE_LINE_LIMIT) next = pos + NOTE_LINE_LIMIT;
    std::string line = contents.substr(pos, next - pos);
    pos = next;
    if (line == "\r\n" || line.empty() || line.back() != '\n') continue;
    line.pop_back();
    long length = 0;
    std::string title;
    if (!parse_header(line, &length, &title)) continue;
    size_t take = static_cast<size_t>(length);
    if (take > contents.size() - pos) take = contents.size() - pos;
    std::string text = contents.substr(pos, take);
    // Stepping over the text by its length keeps lines inside it that look like headers from being
    // read as notes.
    pos += take;
    ++notes;
    if (found) found(title, text);
  }
  return notes;
}

int note_keep_restore(const char* path, const NoteFound& found) {
  if (!path || !*path) return 0;
  // Binary mode, because the lengths count the CRs as well.
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  std::string contents;
  char piece[8192];
  size_t n;
  while ((n = fread(piece, 1, sizeof piece, file)) > 0) contents.append(piece, n);
  fclose(file);
  int notes = note_keep_parse(contents, found);
  // Deleted only after each note has been handed on, and after closing, since Windows does not
  // delete a file that this stream still holds open.
  remove(path);
  return notes;
}
