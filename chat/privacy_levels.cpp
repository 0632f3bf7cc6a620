// The two privacy levels packed in fcnt, and the lock of a chat's sends.
#include <cstring>
#include <mutex>

#include "chat/privacy.h"

namespace {

uint32_t load(const CallRecord* record) { return __atomic_load_n(&record->fcnt, __ATOMIC_ACQUIRE); }

// Replaces the bits of `mask` in fcnt, leaving the rest (and a concurrent
// change of the other level) intact.
void update(CallRecord* record, uint32_t mask, uint32_t bits) {
  uint32_t old = load(record);
  while (!__atomic_compare_exchange_n(&record->fcnt, &old, (old & ~mask) | (bits & mask), false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
  }
}

uint32_t clamp_level(int level) { return level < 0 ? 0u : level > 15 ? 15u : static_cast<uint32_t>(level); }

// A few locks shared out by record address: sends of different chats rarely
// wait for each other, and no record needs a field of its own.
constexpr int LOCK_STRIPES = 16;
std::mutex locks[LOCK_STRIPES];

std::mutex& lock_of(const CallRecord* record) {
  auto n = reinterpret_cast<uintptr_t>(record);
  return locks[(n >> 4) % LOCK_STRIPES];
}

}  // namespace

int chat_level_out(const CallRecord* record) { return static_cast<int>(load(record) & 0x0f); }
int chat_level_in(const CallRecord* record) { return static_cast<int>((load(record) >> 4) & 0x0f); }
uint32_t chat_levels(const CallRecord* record) { return load(record) & 0xff; }

void chat_set_level_out(CallRecord* record, int level) { update(record, 0x0f, clamp_level(level)); }
void chat_set_level_in(CallRecord* record, int level) { update(record, 0xf0, clamp_level(level) << 4); }
void chat_set_levels(CallRecord* record, uint32_t levels) { update(record, 0xff, levels); }

bool chat_request_outstanding(const CallRecord* record) {
  return __atomic_load_n(&record->pkey[0], __ATOMIC_ACQUIRE) != 0;
}

void chat_mark_request(CallRecord* record) {
  chat_lock(record);
  memset(record->pkey + 1, 0, sizeof record->pkey - 1);
  __atomic_store_n(&record->pkey[0], 0x5e, __ATOMIC_RELEASE);
  chat_unlock(record);
}

// The window's thread tests pkey[0] without the lock (chat_request_outstanding),
// so that byte is cleared atomically.
void chat_clear_request(CallRecord* record) {
  memset(record->pkey + 1, 0, sizeof record->pkey - 1);
  __atomic_store_n(&record->pkey[0], 0, __ATOMIC_RELEASE);
}

void chat_lock(const CallRecord* record) { lock_of(record).lock(); }
void chat_unlock(const CallRecord* record) { lock_of(record).unlock(); }
