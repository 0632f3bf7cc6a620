// The lines of a chat for its levels 4 and 5; see sealed_lines.h.
#include "calls/sealed_lines.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "calls/sealed_keys.h"

namespace {

std::mutex table_lock;
// The record's address is only a key here and is not followed. An entry left behind would answer
// for a later record at the same address.
std::map<const CallRecord*, std::array<uint8_t, 32>> table;

}  // namespace

void sealed_lines_keep(const CallRecord* record, const char* greeting, const char* line, int length) {
  std::array<uint8_t, 32> digest{};
  // On failure an older digest goes too, so a lookup gives zeros and not stale lines. This comes
  // before the lock is taken, because sealed_lines_forget takes it itself.
  if (!sealed_lines_digest(greeting, static_cast<int>(strnlen(greeting, 1024)), line, length, digest.data())) {
    sealed_lines_forget(record);
    return;
  }
  std::lock_guard<std::mutex> hold(table_lock);
  table[record] = digest;
}

void sealed_lines_of(const CallRecord* record, uint8_t out[32]) {
  std::lock_guard<std::mutex> hold(table_lock);
  auto it = table.find(record);
  if (it == table.end())
    memset(out, 0, 32);
  else
    memcpy(out, it->second.data(), 32);
}

void sealed_lines_forget(const CallRecord* record) {
  std::lock_guard<std::mutex> hold(table_lock);
  table.erase(record);
}
