// The messages file: appends that are whole or absent, the window's queue of
// new text, and reads of the file under the store lock.
#include "notes/message_store.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "notes/message_store_detail.h"
#include "notes/messages.h"
#include "notes/messages_pane.h"
#include "platform/sys.h"

namespace {

std::mutex store_lock;
std::string queue;          // appended, not yet taken by the window
bool queue_reload = false;  // the window must read its page again

// The last byte of an open file of `size` bytes, or '\n' for an empty one.
int last_byte(FILE* f, long long size) {
  if (size <= 0 || fseek(f, -1, SEEK_END) != 0) return '\n';
  const int c = fgetc(f);
  fseek(f, 0, SEEK_END);  // a read and a write need a positioning between them
  return c;
}

}  // namespace

namespace message_store_detail {

std::mutex& lock() { return store_lock; }

void truncate_to(const std::string& path, long long size) {
  std::error_code failed;
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size < 0 ? 0 : size), failed);
}

bool append_whole(const std::string& path, const char* text, size_t length, bool* new_line) {
  long long start = sys_file_size(path.c_str());
  if (start < 0) start = 0;
  FILE* f = open_making_folders(path.c_str(), "a+b");
  if (!f) return false;
  // A line left unfinished (a torn write of an older copy, an edit) would
  // swallow this entry's header: begin on a line of its own.
  const bool fresh = last_byte(f, start) == '\n';
  if (new_line) *new_line = !fresh;
  bool ok = (fresh || fwrite("\r\n", 1, 2, f) == 2) && fwrite(text, 1, length, f) == length;
  ok = fflush(f) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok) truncate_to(path, start);  // a full disk leaves no torn entry
  return ok;
}

void mark_rewritten() {
  queue.clear();
  queue_reload = true;
}

bool read_range(const std::string& path, long long offset, long long length, std::string* out) {
  out->clear();
  if (offset < 0 || length < 0) return false;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
  if (ok && length > 0) {
    out->resize(static_cast<size_t>(length));
    out->resize(fread(&(*out)[0], 1, out->size(), f));
  }
  fclose(f);
  return ok;
}

long long entry_start(const std::string& path, long long from, long long window) {
  if (from < 0) from = 0;
  // One byte before says whether `from` itself starts a line.
  const long long begin = from > 0 ? from - 1 : 0;
  std::string piece;
  if (!read_range(path, begin, window + (from - begin), &piece)) return -1;
  bool line_start = true;
  if (from > 0) {
    if (piece.empty()) return -1;
    line_start = piece[0] == '\n';
    piece.erase(0, 1);
  }
  const size_t at = message_first_header(piece, line_start);
  return at == std::string::npos ? -1 : from + static_cast<long long>(at);
}

}  // namespace message_store_detail

bool message_store_append(const std::string& text, bool to_file, bool counts) {
  if (text.empty()) return true;
  const std::string file = settings_text(MesgFil);
  bool stored = true;
  bool new_line = false;
  {
    std::lock_guard<std::mutex> hold(store_lock);
    if (to_file && !file.empty())
      stored = message_store_detail::append_whole(file, text.data(), text.size(), &new_line);
    // An entry the file could not take is not shown either when there is a
    // file: the window shows the file, and the sender hears it failed.
    if (stored || file.empty() || !to_file) {
      if (queue.size() + text.size() > MESSAGE_STORE_QUEUE_MAX) {
        queue.clear();
        queue_reload = true;
      } else {
        if (new_line) queue += "\r\n";  // the pane shows what the file holds
        queue += text;
      }
      if (counts && stored) message_store_detail::count_added();
    }
    if (stored && !file.empty()) message_archive_if_due(file);
  }
  messages_pane_wake();
  return stored;
}

void message_store_take_new(std::string* text, bool* reload) {
  std::lock_guard<std::mutex> hold(store_lock);
  text->swap(queue);
  queue.clear();
  *reload = queue_reload;
  queue_reload = false;
}

bool message_store_read(long long offset, long long length, std::string* out) {
  out->clear();
  const std::string file = settings_text(MesgFil);
  if (file.empty()) return false;
  std::lock_guard<std::mutex> hold(store_lock);
  return message_store_detail::read_range(file, offset, length, out);
}

long long message_store_size() {
  const std::string file = settings_text(MesgFil);
  if (file.empty()) return 0;
  std::lock_guard<std::mutex> hold(store_lock);
  const long long size = sys_file_size(file.c_str());
  return size < 0 ? 0 : size;
}

int message_store_rewrite(long long keep_head, const std::string& tail) {
  const std::string file = settings_text(MesgFil);
  if (file.empty()) return -1;
  std::lock_guard<std::mutex> hold(store_lock);
  if (!queue.empty() || queue_reload) return -2;
  const std::string temp = file + ".save";
  FILE* f = open_making_folders(temp.c_str(), "wb");
  if (!f) return -1;
  std::string head;
  bool ok = keep_head <= 0 || (message_store_detail::read_range(file, 0, keep_head, &head) &&
                               static_cast<long long>(head.size()) == keep_head);
  ok = ok && fwrite(head.data(), 1, head.size(), f) == head.size();
  ok = ok && fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || !sys_replace_file(temp.c_str(), file.c_str())) {
    remove(temp.c_str());
    return -1;
  }
  return 0;
}

long long message_store_bound() {
  const long long megabytes = MesgMax < 1 ? 1 : MesgMax;
  return megabytes * 1024 * 1024;
}

size_t message_first_header(const std::string& text, bool line_start) {
  if (line_start && messages_is_header(text.c_str())) return 0;
  static const std::string after_line = std::string("\n") + "|- Message        ---------------|";
  const size_t at = text.find(after_line);
  return at == std::string::npos ? at : at + 1;
}

long long message_store_entry_start(long long from, long long window) {
  const std::string file = settings_text(MesgFil);
  if (file.empty()) return -1;
  std::lock_guard<std::mutex> hold(store_lock);
  return message_store_detail::entry_start(file, from, window);
}
