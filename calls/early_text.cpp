// The early text of calls, keyed by their record.
#include "calls/early_text.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "calls/net.h"
#include "platform/sock.h"

namespace {

// Holds a bounded string per call in one map keyed by the record's address, with each access under
// one mutex. Bytes enter through early_text_keep, directly or from the socket by way of
// early_text_absorb, and leave through early_text_take, which erases the entry. The key is only a
// pointer, so an entry must be taken or dropped before its record's memory is reused.
std::mutex lock;
std::map<const CallRecord*, std::string> texts;

int room_for(const CallRecord* record) {
  std::lock_guard<std::mutex> hold(lock);
  auto it = texts.find(record);
  const int used = it == texts.end() ? 0 : static_cast<int>(it->second.size());
  return EARLY_TEXT_MAX - used;
}

}  // namespace

void early_text_keep(const CallRecord* record, const char* bytes, int length) {
  if (!record || !bytes || length <= 0) return;
  std::lock_guard<std::mutex> hold(lock);
  std::string& text = texts[record];
  // Cannot wrap below zero, since this append is the only growth: with 4,000 bytes held, 200 more
  // are cut to 96.
  const size_t room = EARLY_TEXT_MAX - text.size();
  text.append(bytes, static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room);
}

int early_text_take(const CallRecord* record, char* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = '\0';
  std::lock_guard<std::mutex> hold(lock);
  auto it = texts.find(record);
  if (it == texts.end()) return 0;
  int n = static_cast<int>(it->second.size());
  // One byte is reserved for the NUL; what does not fit is lost with the erased entry.
  if (n > capacity - 1) n = capacity - 1;
  memcpy(out, it->second.data(), static_cast<size_t>(n));
  out[n] = '\0';
  texts.erase(it);
  return n;
}

void early_text_drop(const CallRecord* record) {
  std::lock_guard<std::mutex> hold(lock);
  texts.erase(record);
}

bool early_text_absorb(CallRecord* record) {
  // A caller that pours without end still lets the dialog tick on.
  constexpr int PIECES_MAX = 256;
  char piece[EARLY_TEXT_MAX];
  for (int k = 0; k < PIECES_MAX; ++k) {
    uint32_t waiting = 0;
    if (record->sock == -1) return false;
    if (sock_pending(record->sock, &waiting) != 0) {
      net_close(&record->sock);
      return false;
    }
    if (waiting == 0) return true;
    // Beyond the limit the bytes are read and dropped: left in the socket they
    // would hide a hang-up behind them.
    const int room = room_for(record);
    const int limit = room > 0 ? room : EARLY_TEXT_MAX;
    const int want = static_cast<int>(waiting) < limit ? static_cast<int>(waiting) : limit;
    const int got = sock_recv(record->sock, piece, want);
    if (got <= 0) {
      net_close(&record->sock);
      return false;
    }
    if (room > 0) early_text_keep(record, piece, got);
  }
  return true;
}
