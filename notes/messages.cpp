// The messages store: appends under the store lock, the header line, loading
// with the counters, and saving the pane back to the file.
#include "notes/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "notes/message_store.h"
#include "notes/messages_pane.h"
#include "platform/sys.h"

namespace {

// Builds the text that goes into the messages file and reads it back, while message_store_* does
// the locking and the writing. An entry is a header line, a mark line for a sealed call, then the
// body, each closed by CR LF. Counting and the callback lookup find entries by the header prefix
// alone, so body text is escaped before it is stored. Pane text takes another way back: it gets
// uniform line ends and replaces the file's tail.
const char kMessagePrefix[] = "|- Message        ---------------|";
const char kBodyHeaderStart[] = "|- ";

}  // namespace

// message_first_header spells the same prefix out, so a change must be made in both places.
bool messages_is_header(const char* line) { return line && strncmp(line, kMessagePrefix, LOG_PREFIX_LENGTH) == 0; }

void messages_append(int to_file, const char* fmt, ...) {
  if (!fmt) return;
  std::unique_ptr<char[]> text(new (std::nothrow) char[MESSAGES_TEXT_SIZE + 2]);
  if (!text) return;
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text.get(), MESSAGES_TEXT_SIZE, fmt, args);
  va_end(args);
  if (n <= 0) return;
  // vsnprintf returns the length it wanted, not what fitted, so a cut text counts as
  // MESSAGES_TEXT_SIZE - 1; the buffer's two spare bytes then take the line end.
  size_t length = static_cast<size_t>(n) < MESSAGES_TEXT_SIZE ? static_cast<size_t>(n) : MESSAGES_TEXT_SIZE - 1;
  length = strnlen(text.get(), length);
  if (length == 0) return;
  memcpy(text.get() + length, "\r\n", 2);
  length += 2;

  message_store_append(std::string(text.get(), length), to_file != 0, false);
}

// A space before each "|- " at a line start hides it: "a\n|- b" becomes "a\n |- b".
std::string messages_escape_body(const char* body) {
  std::string out;
  if (!body) return out;
  const size_t prefix = strlen(kBodyHeaderStart);
  bool line_start = true;
  for (const char* p = body; *p; ++p) {
    // A body line that starts like a header would read back as one (in the
    // file, where lines end with LF, or in the pane, where a CR ends one too).
    if (line_start && strncmp(p, kBodyHeaderStart, prefix) == 0) out += ' ';
    out += *p;
    line_start = *p == '\n' || *p == '\r';  // a lone CR ends a line in the pane
  }
  return out;
}

bool messages_append_entry(const CallRecord* record, const char* category, const char* body) {
  char header[CALL_TEXT_SIZE + 128];
  if (!log_call_header(record, category, header, sizeof header)) return false;
  std::string entry = header;
  entry += "\r\n";
  if (record && (record->opts & CF_SEALED_CALL)) {
    entry += MESSAGES_SEALED_MARK;
    entry += "\r\n";
  }
  std::string text = messages_escape_body(body);
  if (!text.empty()) {
    entry += text;
    entry += "\r\n";
  }
  // One append for the whole entry, so header and body are stored together or not at all.
  return message_store_append(entry, true, true);
}

void messages_header(const CallRecord* record, const char* category) {
  char header[CALL_TEXT_SIZE + 128];
  // Passed through "%s" so that a percent sign in the header is not read as a format.
  if (log_call_header(record, category, header, sizeof header)) messages_append(1, "%s", header);
}

int messages_count_headers(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const char* line = text; *line;) {
    if (messages_is_header(line)) ++count;
    const char* end = strpbrk(line, "\r\n");
    if (!end) break;
    line = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
  }
  return count;
}

void messages_load() {
  messages_pane_reload();
  message_store_count_start(false);
}

// Keeps this run's messages unread: with 10 headers in the file, 3 of them added since the last
// count, seen becomes -3 + 10 = 7 against 10 received.
void messages_count_stored() { message_store_count_start(true); }

void messages_mark_read() {
  messages_seen = messages_received.load();
  ui_notify_main();
}

bool messages_callback(const std::vector<std::string>& lines, std::string* target, std::string* body) {
  if (lines.empty() || !target || !body) return false;
  char found[1025];
  std::string header = lines[0].substr(0, 1020);
  if (log_callback_target(header.c_str(), found, sizeof found) <= 0) return false;
  *target = found;
  body->clear();
  constexpr size_t BODY_LIMIT = 32766;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i == 1 && lines[i].rfind(MESSAGES_SEALED_MARK, 0) == 0) continue;  // not the sender's text
    if (messages_is_header(lines[i].c_str())) break;
    // Only whole lines are taken: the first that would pass the limit ends the body.
    if (body->size() + lines[i].size() + 2 > BODY_LIMIT) break;
    body->append(lines[i]);
    body->append("\r\n");
  }
  while (body->size() > 3 && body->compare(body->size() - 2, 2, "\r\n") == 0) body->resize(body->size() - 2);
  return true;
}

// CR, LF and CR LF each end a line and come out as CR LF: "a\rb" gives "a\r\nb\r\n".
std::string messages_saved_form(const char* text) {
  std::string out;
  if (!text) return out;
  const size_t length = strlen(text);
  size_t start = 0;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == length && end == start) break;  // a final empty line is not written
    out.append(text + start, end - start);
    out += "\r\n";
    if (end == length) break;
    start = end + (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

// The first keep_head bytes of the file stay in front of the text. A result of -2 means new
// messages still wait for the window, and nothing was written.
int messages_save_text(const char* text, long long keep_head) {
  if (!MesgFil[0] || !text) return -1;
  return message_store_rewrite(keep_head, messages_saved_form(text));
}
