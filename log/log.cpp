// Writing to the log and reloading the Log window's list from the file.
#include "log/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/paths.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log_view.h"
#include "platform/sys.h"

namespace {

// Serialises the list update and the file append of each log_write.
std::mutex log_lock;

constexpr int LOG_READ_SIZE = 32767;  // one line read back from the file

// Cuts a text into lines: CR LF, a lone CR and a lone LF each end a line;
// a rest after the last break is a line too.
std::vector<std::string> split_lines(const char* text, size_t length) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text + start, i - start);
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < length) lines.emplace_back(text + start, length - start);
  return lines;
}

// One log_write waiting for its turn: its lines for the window and, when it
// goes to a file, the file and its first line there.
struct PendingWrite {
  std::vector<std::string> lines;
  std::string file;
  std::string first;
};

// Writes queue here and are written in their order by whichever writer holds
// the log lock next, so that many threads logging at once open the file once
// for all their lines instead of once each.
std::mutex pending_lock;
std::vector<PendingWrite> pending;

void append_lines(const std::string& file, const std::vector<const std::string*>& lines) {
  FILE* f = open_making_folders(file.c_str(), "ab");
  if (!f) return;  // the log is best effort: an unwritable file is skipped
  for (const std::string* line : lines) {
    fwrite(line->data(), 1, line->size(), f);
    fwrite("\r\n", 1, 2, f);
  }
  fclose(f);
}

// Under the log lock: every queued write to the window, and to its file with
// one opening per run of writes to the same file.
void write_pending() {
  std::vector<PendingWrite> batch;
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    batch.swap(pending);
  }
  std::vector<const std::string*> run;
  const std::string* run_file = nullptr;
  for (const PendingWrite& w : batch) {
    log_view_add(w.lines);
    if (w.file.empty()) continue;
    if (run_file && *run_file != w.file) {
      append_lines(*run_file, run);
      run.clear();
    }
    run_file = &w.file;
    run.push_back(&w.first);
  }
  if (run_file) append_lines(*run_file, run);
}

// True for a line read back that holds nothing but its line end.
bool is_empty_line(const char* line) { return strcmp(line, "\r\n") == 0 || strcmp(line, "\n") == 0 || line[0] == '\0'; }

}  // namespace

void log_write(int to_file, const char* fmt, ...) {
  std::unique_ptr<char[]> text(new (std::nothrow) char[LOG_TEXT_SIZE]);
  if (!text || !fmt) return;
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text.get(), LOG_TEXT_SIZE, fmt, args);
  va_end(args);
  if (n <= 0) return;
  size_t length = static_cast<size_t>(n) < LOG_TEXT_SIZE ? static_cast<size_t>(n) : LOG_TEXT_SIZE - 1;
  length = strnlen(text.get(), length);
  if (length == 0) return;

  PendingWrite write;
  write.file = to_file == 1 ? settings_text(LogsFil) : std::string();
  write.lines = split_lines(text.get(), length);
  if (!write.file.empty()) write.first.assign(text.get(), std::min(strcspn(text.get(), "\r\n"), length));
  {
    std::lock_guard<std::mutex> hold(pending_lock);
    pending.push_back(std::move(write));
  }
  // Never waited for while the lock is held: the window's thread takes the
  // lock itself to reload or save.
  log_view_make_room();
  std::lock_guard<std::mutex> hold(log_lock);
  write_pending();  // this write, unless a writer before it took it along
}

bool log_call_header(const CallRecord* record, const char* category, char* buffer, int size) {
  struct tm now {};
  if (!sys_local_time(time(nullptr), &now)) return false;
  char address[16];
  log_dotted_address(record, address, sizeof address);
  char call_text[CALL_TEXT_SIZE];
  snprintf(call_text, sizeof call_text, "%.*s", CALL_TEXT_SIZE - 1, record ? record->call : "");
  log_format_header(buffer, size, category, &now, address, call_text);
  return true;
}

void log_call(const CallRecord* record, const char* category) {
  char header[CALL_TEXT_SIZE + 128];
  if (log_call_header(record, category, header, sizeof header)) log_write(1, "%s", header);
}

namespace {

// log_reload under the log lock: false when the file could not be read.
bool reload_from_file() {
  log_truncated = false;
  if (!LogsFil[0]) return false;
  FILE* f = fopen(LogsFil, "rb");
  if (!f) return false;
  std::unique_ptr<char[]> line(new (std::nothrow) char[LOG_READ_SIZE + 1]);
  if (!line) {
    fclose(f);
    return false;
  }
  long count = 0;
  while (fgets(line.get(), LOG_READ_SIZE + 1, f))
    if (!is_empty_line(line.get())) ++count;
  long skip = 0;
  if (count > LogLines) {
    log_truncated = true;
    skip = count - (LogLines > 0 ? LogLines : 0);
  }
  rewind(f);
  log_view_clear();
  log_view_redraw(false);
  std::vector<std::string> shown;
  while (fgets(line.get(), LOG_READ_SIZE + 1, f)) {
    if (is_empty_line(line.get())) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    if (!log_line_shown(line.get(), log_view_filter)) continue;
    line[strcspn(line.get(), "\r\n")] = '\0';
    shown.emplace_back(line.get());
  }
  fclose(f);
  log_view_add(shown);
  log_view_redraw(true);
  return true;
}

}  // namespace

void log_reload() {
  bool reloaded = false;
  {
    // A line written meanwhile is either in the file read or comes after it.
    std::lock_guard<std::mutex> hold(log_lock);
    reloaded = reload_from_file();
  }
  if (reloaded) ui_notify_main();
}

int log_save_lines(const std::vector<std::string>& lines) {
  if (!LogsFil[0]) return -1;
  FILE* f = fopen(LogsFil, "wb");
  if (!f) return -1;
  size_t n = lines.size();
  if (n > 0 && lines[n - 1].empty()) --n;
  for (size_t i = 0; i < n; ++i) {
    fwrite(lines[i].data(), 1, lines[i].size(), f);
    fwrite("\r\n", 1, 2, f);
  }
  return fclose(f) == 0 ? 0 : -1;
}

int log_save_shown() {
  // No line is written between taking the list and replacing the file.
  std::lock_guard<std::mutex> hold(log_lock);
  return log_save_lines(log_view_lines());
}
