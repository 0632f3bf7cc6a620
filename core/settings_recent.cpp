// The recent call targets: 16 entries, newest first, changed under a lock
// because answering and talk threads add to it while the main thread reads.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/settings.h"
#include "core/settings_keys.h"
#include "core/text_utils.h"

char recent_calls[RECENT_CALLS][RECENT_CALL_SIZE];

namespace {
std::mutex recent_lock;
}  // namespace

void recent_calls_add(const char* target) {
  if (!target || !target[0]) return;
  char text[RECENT_CALL_SIZE];  // kept as at most 278 characters
  snprintf(text, sizeof text, "%s", target);
  std::lock_guard<std::mutex> g(recent_lock);
  int n = 0;
  while (n < RECENT_CALLS && !text_equal_nocase(recent_calls[n], target)) ++n;
  if (n == 0) return;
  if (n == RECENT_CALLS) n = RECENT_CALLS - 1;
  memmove(recent_calls[1], recent_calls[0], static_cast<size_t>(n) * RECENT_CALL_SIZE);
  memcpy(recent_calls[0], text, sizeof text);
}

// The caller's array must have RECENT_CALLS rows, since the whole table is copied.
void recent_calls_snapshot(char (*out)[RECENT_CALL_SIZE]) {
  std::lock_guard<std::mutex> g(recent_lock);
  memcpy(out, recent_calls, sizeof recent_calls);
}

// Reads RECENT_CALLS rows, so unused ones must be empty strings; entries must not overlap
// recent_calls.
void recent_calls_store(const char (*entries)[RECENT_CALL_SIZE]) {
  std::lock_guard<std::mutex> g(recent_lock);
  for (int i = 0; i < RECENT_CALLS; ++i) snprintf(recent_calls[i], RECENT_CALL_SIZE, "%s", entries[i]);
}

void recent_calls_reset() {
  std::lock_guard<std::mutex> g(recent_lock);
  memset(recent_calls, 0, sizeof recent_calls);
  snprintf(recent_calls[0], RECENT_CALL_SIZE, "%s", RECENT_FIRST);
}
