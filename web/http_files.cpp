// The server's files kept in memory.
#include "web/http_files.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/sys.h"

namespace {

// The page, the picture and the archive: one slot each, and one spare.
constexpr int SLOTS = 4;
// A file changed within this many seconds may change again in the same
// second without its times showing it: it is read afresh until it settles.
constexpr long SETTLE_SECONDS = 2;

struct Slot {
  char path[261];
  time_t modified;
  time_t changed;
  long long size;
  char* data;
  unsigned last_use;
};

// A short spin lock: the work under it is a copy of a small file, and a
// contended system lock costs a round trip to the system each time.
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct SpinGuard {
  SpinGuard() {
    while (busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  ~SpinGuard() { busy.clear(std::memory_order_release); }
};
Slot slots[SLOTS];
unsigned uses = 0;

Slot* find(const char* path, const HttpFileStamp& stamp) {
  for (Slot& slot : slots)
    if (slot.data && slot.modified == stamp.modified && slot.changed == stamp.changed && slot.size == stamp.size &&
        strcmp(slot.path, path) == 0)
      return &slot;
  return nullptr;
}

Slot* least_used() {
  Slot* pick = &slots[0];
  for (Slot& slot : slots)
    if (slot.last_use < pick->last_use) pick = &slot;
  return pick;
}

bool read_whole(const char* path, long long size, char* out) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  size_t n = fread(out, 1, static_cast<size_t>(size), file);
  int extra = fgetc(file);
  fclose(file);
  return n == static_cast<size_t>(size) && extra == EOF;
}

}  // namespace

bool http_files_copy(const char* path, const HttpFileStamp& stamp, char* out) {
  const long long size = stamp.size;
  if (size < 0 || static_cast<unsigned long long>(size) > HTTP_CACHED_MAX || strlen(path) >= sizeof slots[0].path)
    return false;
  const time_t now = sys_now();
  if (now - stamp.modified < SETTLE_SECONDS || now - stamp.changed < SETTLE_SECONDS) return false;
  {
    SpinGuard guard;
    if (Slot* slot = find(path, stamp)) {
      memcpy(out, slot->data, static_cast<size_t>(size));
      slot->last_use = ++uses;
      return true;
    }
  }
  if (!read_whole(path, size, out)) return false;
  SpinGuard guard;
  Slot* slot = find(path, stamp);
  if (!slot) {
    slot = least_used();
    delete[] slot->data;
    slot->data = new (std::nothrow) char[size > 0 ? size : 1];
    if (!slot->data) return true;  // nothing kept, but the caller has its copy
    memcpy(slot->data, out, static_cast<size_t>(size));
    snprintf(slot->path, sizeof slot->path, "%s", path);
    slot->modified = stamp.modified;
    slot->changed = stamp.changed;
    slot->size = size;
  }
  slot->last_use = ++uses;
  return true;
}
