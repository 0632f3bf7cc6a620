// The messages store: appends under the store lock, the header line, loading
// with the counters, and saving the pane back to the file.
#include "notes/messages.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "notes/messages_pane.h"
#include "platform/sys.h"

namespace {

// Serialises every append: the pane update and the file write are one unit.
std::mutex store_lock;

const char kMessagePrefix[] = "|- Message        ---------------|";
const char kBodyHeaderStart[] = "|- ";

// The pane belongs to the window's thread and writers reach it synchronously
// while they hold the lock; so a waiting thread keeps serving its own
// messages, or the window's thread could wait for a writer that waits for it.
void take_store_lock() {
  while (!store_lock.try_lock()) {
    ui_pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Writes text to the store (pane, and file when there is one) while the lock
// is held: true when it reached the file, or when the store has none.
bool store_locked(const char* text, size_t length) {
  messages_pane_append(text, static_cast<int>(length));
  const std::string file = settings_text(MesgFil);
  if (file.empty()) return true;
  FILE* f = open_making_folders(file.c_str(), "ab");
  if (!f) return false;
  bool ok = fwrite(text, 1, length, f) == length;
  return fclose(f) == 0 && ok;
}

}  // namespace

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
  size_t length = static_cast<size_t>(n) < MESSAGES_TEXT_SIZE ? static_cast<size_t>(n) : MESSAGES_TEXT_SIZE - 1;
  length = strnlen(text.get(), length);
  if (length == 0) return;
  memcpy(text.get() + length, "\r\n", 2);
  length += 2;

  take_store_lock();
  if (to_file) {
    store_locked(text.get(), length);  // an unwritable file leaves it in the pane only
  } else {
    messages_pane_append(text.get(), static_cast<int>(length));
  }
  store_lock.unlock();
}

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
  std::string text = messages_escape_body(body);
  if (!text.empty()) {
    entry += text;
    entry += "\r\n";
  }
  take_store_lock();
  bool stored = store_locked(entry.data(), entry.size());
  store_lock.unlock();
  return stored;
}

void messages_header(const CallRecord* record, const char* category) {
  char header[CALL_TEXT_SIZE + 128];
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

namespace {

// Reads the open store, keeping its text when asked; returns the number of
// message headers, or -1 without memory for a line.
int read_store(FILE* f, std::string* text) {
  std::unique_ptr<char[]> line(new (std::nothrow) char[MESSAGES_LINE_SIZE + 1]);
  if (!line) return -1;
  int headers = 0;
  bool line_start = true;  // a piece read after a cut long line is no line start
  while (fgets(line.get(), MESSAGES_LINE_SIZE + 1, f)) {
    size_t n = strlen(line.get());
    if (line_start && messages_is_header(line.get())) ++headers;
    line_start = n > 0 && line[n - 1] == '\n';
    if (text) text->append(line.get(), n);
  }
  return headers;
}

}  // namespace

void messages_load() {
  messages_received = 0;
  messages_seen = 0;
  if (!MesgFil[0]) return;
  FILE* f = fopen(MesgFil, "rb");
  if (!f) {
    ui_notify_main();
    return;
  }
  std::string text;
  int headers = read_store(f, &text);
  fclose(f);
  if (headers < 0) {
    ui_notify_main();
    return;
  }
  messages_pane_clear();
  messages_pane_redraw(false);
  if (!text.empty()) messages_pane_append(text.data(), static_cast<int>(text.size()));
  messages_pane_redraw(true);
  messages_received = headers;
  messages_seen = headers;
  ui_notify_main();
}

void messages_count_stored() {
  messages_received = 0;
  messages_seen = 0;
  if (!MesgFil[0]) return;
  FILE* f = fopen(MesgFil, "rb");
  if (!f) return;
  int headers = read_store(f, nullptr);
  fclose(f);
  if (headers < 0) return;
  messages_received = headers;
  messages_seen = headers;
}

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
    if (messages_is_header(lines[i].c_str())) break;
    if (body->size() + lines[i].size() + 2 > BODY_LIMIT) break;
    body->append(lines[i]);
    body->append("\r\n");
  }
  while (body->size() > 3 && body->compare(body->size() - 2, 2, "\r\n") == 0) body->resize(body->size() - 2);
  return true;
}

int messages_save_text(const char* text) {
  if (!MesgFil[0] || !text) return -1;
  FILE* f = open_making_folders(MesgFil, "wb");
  if (!f) return -1;
  size_t length = strlen(text);
  size_t start = 0;
  bool ok = true;
  while (start < length) {
    size_t end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end == length && end == start) break;  // a final empty line is not written
    ok = ok && fwrite(text + start, 1, end - start, f) == end - start && fwrite("\r\n", 1, 2, f) == 2;
    if (end == length) break;
    start = end + (text[end] == '\r' && end + 1 < length && text[end + 1] == '\n' ? 2 : 1);
  }
  return fclose(f) == 0 && ok ? 0 : -1;
}
