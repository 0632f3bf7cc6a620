// The count of stored messages, taken on a thread of its own: a big store is
// read while the copy already greets callers and its windows answer.
//
// The counters stay right while messages arrive during the count: at its
// start (under the store lock) they are set to what this run added, and what
// the count finds in the file as it was then is added at its end.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "notes/message_store.h"
#include "notes/message_store_detail.h"
#include "notes/messages.h"
#include "platform/sys.h"
#include "platform/thread.h"

namespace {

constexpr size_t COUNT_THREAD_STACK = 128 * 1024;

std::atomic<bool> counting{false};
std::atomic<bool> count_again{false};
std::atomic<bool> again_keeps_unread{false};
int added_this_run = 0;  // stored since the last count began (under the lock)

// Headers in the first `size` bytes of the file; -1 when it cannot be read.
int count_headers(const std::string& path, long long size) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::unique_ptr<char[]> line(new (std::nothrow) char[MESSAGES_LINE_SIZE + 1]);
  if (!line) {
    fclose(f);
    return -1;
  }
  int headers = 0;
  long long read = 0;
  bool line_start = true;  // a piece read after a cut long line is no line start
  while (read < size && fgets(line.get(), MESSAGES_LINE_SIZE + 1, f)) {
    const size_t n = strlen(line.get());
    if (line_start && messages_is_header(line.get())) ++headers;
    line_start = n > 0 && line[n - 1] == '\n';
    read += static_cast<long long>(n);
  }
  fclose(f);
  return headers;
}

void count_once(bool keep_unread) {
  const std::string path = settings_text(MesgFil);
  long long size = 0;
  {
    std::lock_guard<std::mutex> hold(message_store_detail::lock());
    size = path.empty() ? 0 : sys_file_size(path.c_str());
    messages_received = 0;
    messages_seen = keep_unread ? -added_this_run : 0;
    added_this_run = 0;
  }
  ui_notify_main();
  // The messages stored since are counted by their appends; the file as it
  // was holds the others (and those, too, that this run stored before now).
  const int headers = size > 0 ? count_headers(path, size) : 0;
  if (headers > 0) {
    std::lock_guard<std::mutex> hold(message_store_detail::lock());
    messages_received += headers;
    messages_seen += headers;
  }
  ui_notify_main();
}

void count_runs(bool keep_unread) {
  do {
    count_once(keep_unread);
    keep_unread = again_keeps_unread.load();
  } while (count_again.exchange(false));
  counting = false;
}

}  // namespace

void message_store_detail::count_added() {
  added_this_run += 1;
  messages_received += 1;
}

bool message_store_counting() { return counting.load(); }

void message_store_count_now(bool keep_unread) {
  bool expected = false;
  while (!counting.compare_exchange_strong(expected, true)) {
    expected = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  count_runs(keep_unread);
}

void message_store_count_start(bool keep_unread) {
  bool expected = false;
  if (!counting.compare_exchange_strong(expected, true)) {
    // One count at a time: the running one counts again when it ends.
    again_keeps_unread = keep_unread;
    count_again = true;
    return;
  }
  again_keeps_unread = keep_unread;
  if (!sys_thread_start([](void*) { count_runs(again_keeps_unread.load()); }, nullptr, COUNT_THREAD_STACK))
    count_runs(keep_unread);  // no thread to be had: count here rather than not at all
}
