// The server's files kept in memory.
#include "web/http_files.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/sys.h"

namespace {

// The page, the picture and the archive: one slot each, and one spare.
constexpr int SLOTS = 4;
// A file changed within this many seconds may change again in the same
// second without its time showing it: it is read afresh until it settles.
constexpr long SETTLE_SECONDS = 2;

struct Slot {
  char path[261];
  time_t modified;
  long long size;
  char* data;
  unsigned last_use;
};

std::mutex& lock = *new std::mutex;  // never destroyed: request threads outlive the program's end
Slot slots[SLOTS];
unsigned uses = 0;

Slot* find(const char* path, time_t modified, long long size) {
  for (Slot& slot : slots)
    if (slot.data && slot.modified == modified && slot.size == size && strcmp(slot.path, path) == 0) return &slot;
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

bool http_files_copy(const char* path, time_t modified, long long size, char* out) {
  if (size < 0 || static_cast<unsigned long long>(size) > HTTP_CACHED_MAX || strlen(path) >= sizeof slots[0].path)
    return false;
  if (sys_now() - modified < SETTLE_SECONDS) return false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (Slot* slot = find(path, modified, size)) {
      memcpy(out, slot->data, static_cast<size_t>(size));
      slot->last_use = ++uses;
      return true;
    }
  }
  if (!read_whole(path, size, out)) return false;
  std::lock_guard<std::mutex> guard(lock);
  Slot* slot = find(path, modified, size);
  if (!slot) {
    slot = least_used();
    delete[] slot->data;
    slot->data = new (std::nothrow) char[size > 0 ? size : 1];
    if (!slot->data) return true;  // nothing kept, but the caller has its copy
    memcpy(slot->data, out, static_cast<size_t>(size));
    snprintf(slot->path, sizeof slot->path, "%s", path);
    slot->modified = modified;
    slot->size = size;
  }
  slot->last_use = ++uses;
  return true;
}
