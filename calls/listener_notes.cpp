// Rate-limited warnings of the listener, written to the log.
#include "calls/listener_notes.h"

#include <atomic>

#include "log/log.h"
#include "platform/sys.h"

namespace {

constexpr long long NOTE_GAP_MS = 5000;  // a flood gives one line per gap
std::atomic<long long> last_note_ms{-NOTE_GAP_MS};
std::atomic<int> held_back{0};

}  // namespace

void listener_note(const char* text) {
  const long long now = sys_monotonic_ms();
  long long last = last_note_ms.load();
  if (now - last < NOTE_GAP_MS || !last_note_ms.compare_exchange_strong(last, now)) {
    held_back += 1;
    return;
  }
  const int more = held_back.exchange(0);
  if (more > 0)
    log_write(1, "Vesk server WARNING: %s (and %d more since the last warning)", text, more);
  else
    log_write(1, "Vesk server WARNING: %s", text);
}
