// The wait of a privacy request and the keystrokes typed meanwhile.
#include "chat/privacy_wait.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "chat/sealed.h"
#include "platform/sys.h"

namespace {

// A since_ms of 0 marks an entry that waits[record] has just created and that has no start time
// yet.
struct Wait {
  long long since_ms = 0;
  int level = 0;
  std::string typed;
};

// Guards waits. It is held for table work only and released before chat_lock, the status line or
// chat_send is reached, so the locks never nest here.
std::mutex lock;
// Keyed by record address. An entry stays until take erases it, so without privacy_wait_drop a
// later record at the same address would inherit the old text.
std::map<const CallRecord*, Wait> waits;

// Takes what was typed (and the wait) out of the table.
std::string take(const CallRecord* record, Wait* was) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = waits.find(record);
  if (it == waits.end()) return std::string();
  if (was) *was = it->second;
  std::string typed;
  typed.swap(it->second.typed);
  waits.erase(it);
  return typed;
}

void send_kept(UiWindow window, const std::string& typed) {
  if (!typed.empty()) chat_send(window, typed.data(), static_cast<int>(typed.size()), 0);
}

}  // namespace

void privacy_wait_begin(const CallRecord* record, int level) {
  std::lock_guard<std::mutex> hold(lock);
  Wait& w = waits[record];
  w.since_ms = sys_monotonic_ms();
  w.level = level;
}

bool privacy_wait_queue(const CallRecord* record, const char* bytes, int length) {
  if (length <= 0) return true;
  std::lock_guard<std::mutex> hold(lock);
  Wait& w = waits[record];
  if (w.since_ms == 0) w.since_ms = sys_monotonic_ms();
  if (w.typed.size() + static_cast<size_t>(length) > PRIVACY_QUEUE_MAX) return false;
  w.typed.append(bytes, static_cast<size_t>(length));
  return true;
}

void privacy_wait_settled(UiWindow window, CallRecord* record, int level) {
  Wait was;
  was.level = level;
  std::string typed = take(record, &was);
  if (was.level != level) {
    char text[96];
    const int asked = was.level > CHAT_LEVEL_MAX && !sealed_capable(record) ? CHAT_LEVEL_MAX : was.level;
    snprintf(text, sizeof text, "Level %d was not accepted by the other side  ", asked);
    chat_window_status(window, text);
  }
  send_kept(window, typed);
}

bool privacy_wait_check(UiWindow window, CallRecord* record, long long now_ms) {
  {
    std::lock_guard<std::mutex> hold(lock);
    auto it = waits.find(record);
    if (it == waits.end() || now_ms - it->second.since_ms < PRIVACY_WAIT_LIMIT_MS) return false;
  }
  chat_lock(record);
  memset(record->pkey, 0, sizeof record->pkey);  // opens the gate; the levels stay as they are
  chat_unlock(record);
  sealed_abandon(record);
  std::string typed = take(record, nullptr);
  chat_window_status(window, "No answer to the privacy request: the level was NOT changed  ");
  send_kept(window, typed);
  return true;
}

void privacy_wait_flush(UiWindow window, CallRecord* record) { send_kept(window, take(record, nullptr)); }

void privacy_wait_drop(const CallRecord* record) { take(record, nullptr); }
