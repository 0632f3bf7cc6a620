// The messages file: appends that are whole or absent, the window's queue of
// new text, and reads of the file under the store lock.
#include "notes/message_store.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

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

// An append waiting for the file. Appends that arrive while one is being
// written are written together by the first of them to find the file free:
// under a crowd of callers the file is opened once for many entries
// instead of once for each, each still whole or absent.
struct Append {
  const std::string* text;
  bool to_file, counts;
  bool done, stored;  // done under batch_lock; stored is written before done
};
std::mutex batch_lock;  // never held while the store lock is taken
std::condition_variable batch_done;
std::vector<Append*> batch;  // waiting, in order
bool batch_writing = false;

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

void append_whole(const std::string& path, Entry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) entries[i].new_line = entries[i].stored = false;
  long long start = sys_file_size(path.c_str());
  if (start < 0) start = 0;
  FILE* f = open_making_folders(path.c_str(), "a+b");
  if (!f) return;
  // A line left unfinished (a torn write of an older copy, an edit) would
  // swallow the next entry's header: each begins on a line of its own.
  bool fresh = last_byte(f, start) == '\n';
  long long whole = start;  // the end of the last entry written whole
  bool failed = false;
  for (size_t i = 0; i < count && !failed; ++i) {
    Entry& e = entries[i];
    bool ok = (fresh || fwrite("\r\n", 1, 2, f) == 2) && fwrite(e.text, 1, e.length, f) == e.length;
    ok = fflush(f) == 0 && ok;
    if (!ok) {
      failed = true;
      break;
    }
    e.new_line = !fresh;
    e.stored = true;
    whole += static_cast<long long>(e.length) + (fresh ? 0 : 2);
    fresh = e.length > 0 && e.text[e.length - 1] == '\n';
  }
  if (fclose(f) != 0 && !failed) {
    // Whether any of it is there cannot be known: none of it counts.
    for (size_t i = 0; i < count; ++i) entries[i].stored = false;
    whole = start;
    failed = true;
  }
  if (failed) truncate_to(path, whole);  // a full disk leaves no torn entry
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

namespace {

// Writes a batch of appends under the store lock: the file, the window's
// queue, the counters, then the bound.
void write_batch(const std::vector<Append*>& appends) {
  const std::string file = settings_text(MesgFil);
  std::vector<message_store_detail::Entry> entries;
  for (const Append* a : appends)
    if (a->to_file && !file.empty()) entries.push_back({a->text->data(), a->text->size(), false, false});
  std::lock_guard<std::mutex> hold(store_lock);
  if (!entries.empty()) message_store_detail::append_whole(file, entries.data(), entries.size());
  size_t next = 0;
  bool any_stored = false;
  for (Append* a : appends) {
    const bool in_file = a->to_file && !file.empty();
    const message_store_detail::Entry* e = in_file ? &entries[next++] : nullptr;
    const bool stored = e ? e->stored : true;
    a->stored = stored;
    any_stored = any_stored || (e && stored);
    // An entry the file could not take is not shown either when there is a
    // file: the window shows the file, and the sender hears it failed.
    if (!stored) continue;
    if (queue.size() + a->text->size() > MESSAGE_STORE_QUEUE_MAX) {
      queue.clear();
      queue_reload = true;
    } else {
      if (e && e->new_line) queue += "\r\n";  // the pane shows what the file holds
      queue += *a->text;
    }
    if (a->counts) message_store_detail::count_added();
  }
  if (any_stored) message_archive_if_due(file);
}

}  // namespace

bool message_store_append(const std::string& text, bool to_file, bool counts) {
  if (text.empty()) return true;
  Append me{&text, to_file, counts, false, false};
  {
    std::unique_lock<std::mutex> hold(batch_lock);
    batch.push_back(&me);
    while (!me.done) {
      if (batch_writing) {
        batch_done.wait(hold);
        continue;
      }
      batch_writing = true;
      std::vector<Append*> taken;
      taken.swap(batch);
      hold.unlock();
      write_batch(taken);
      hold.lock();
      for (Append* a : taken) a->done = true;
      batch_writing = false;
      batch_done.notify_all();
    }
  }
  messages_pane_wake();
  return me.stored;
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
