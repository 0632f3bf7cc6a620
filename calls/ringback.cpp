#include "calls/ringback.h"

#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sock.h"

std::atomic<bool> ringback_rung{false};
std::atomic<uint32_t> ringback_last_tick{0};

bool ringback_due(bool rung_before, uint32_t last, int64_t elapsed, uint32_t tick) {
  const bool beat = !rung_before || elapsed % RINGBACK_EVERY_SECONDS == 0;
  return beat && static_cast<uint32_t>(tick - last) >= RINGBACK_GAP_MS;
}

namespace {

// True once the callee has hung up or the connection broke. Unlike net_poll
// this leaves the socket open: the call's reading loop then meets the end
// itself and tells the user "rejected the call" — had the ring-back closed the
// socket, the loop would take it for the user's Cancel.
bool connection_ended(int32_t sock) {
  const int readable = sock_wait_readable(sock, 0);
  if (readable == 0) return false;
  char byte;
  return readable < 0 || sock_peek(sock, &byte, 1) != 1;
}

}  // namespace

void ringback_tick(UiWindow dialog, CallRecord* record, uint32_t message, uint32_t tick, int64_t now) {
  if (!record || record->sign != CALL_SIGN || record->sock == -1 || connection_ended(record->sock)) {
    ui_play_sound(nullptr);
    place_timer_stop(dialog);
    return;
  }
  const int64_t elapsed = now - record->time;
  uint32_t last = ringback_last_tick.load();
  if (ringback_due(ringback_rung.load(), last, elapsed, tick) &&
      ringback_last_tick.compare_exchange_strong(last, tick)) {
    ringback_rung = true;
    if (ClientFlash) place_flash(dialog);
    if (ClientRing) ui_play_sound("ringout.wav");
  }
  if (message == RINGBACK_OPENING && tick == RINGBACK_OPENING) place_timer_start(dialog);
}
