// The ringing rules of the incoming-call dialog.
#include "calls/ring_rule.h"

#include <cstdio>
#include <cstring>

#include "calls/early_text.h"
#include "calls/net.h"
#include "core/globals.h"
#include "core/settings.h"

std::atomic<uint32_t> ring_last_tick{0};

bool ring_timed_out(int timeout, int64_t elapsed) { return timeout != 0 && elapsed > timeout; }

// Whether `tick` is at least the gap after the last ring. This is the plain
// "tick >= last + 7000" in unsigned 32-bit arithmetic, except around the wrap
// of the tick count, where that would ring twice in a row just before the wrap
// and go silent for weeks after it.
static bool ring_spaced(uint32_t last, uint32_t tick) {
  if (tick == RING_OPENING_TICK) return true;                        // below nothing
  if (last == RING_OPENING_TICK) return tick >= last + RING_GAP_MS;  // wraps to 6,999
  if (tick >= last) return tick - last >= RING_GAP_MS;
  // A tick below the last one: either the count wrapped since that ring, or
  // another dialog rang a moment after this tick was taken.
  return static_cast<int32_t>(tick - last) >= static_cast<int32_t>(RING_GAP_MS);
}

bool ring_due(uint32_t last, int64_t elapsed, uint32_t tick) {
  const bool on_beat = last == 0 || elapsed % RING_EVERY_SECONDS == 0;
  return on_beat && ring_spaced(last, tick);
}

bool ring_claim(std::atomic<uint32_t>* last, int64_t elapsed, uint32_t tick) {
  uint32_t seen = last->load();
  while (ring_due(seen, elapsed, tick))
    if (last->compare_exchange_weak(seen, tick)) return true;
  return false;
}

RingAction ring_step(CallRecord* record, int32_t now, uint32_t tick) {
  if (!record || record->sign != CALL_SIGN) return RING_STOP;
  const int64_t elapsed = static_cast<int64_t>(now) - record->time;
  if (ring_timed_out(ServerTimeout, elapsed)) return RING_NO_ANSWER;
  NetPoll poll = net_poll(&record->sock);
  // What a bare chat caller types meanwhile is taken now (and shown when the
  // chat opens), so that a hang-up behind it is seen at once.
  if (poll == NET_POLL_DATA && !ring_offers_take(record->opts) && early_text_absorb(record))
    poll = net_poll(&record->sock);
  if (poll == NET_POLL_GONE) return RING_HUNG_UP;
  return ring_claim(&ring_last_tick, elapsed, tick) ? RING_NOW : RING_WAIT;
}

void ring_caption(const char* call, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  if (!call) call = "";
  const char* plus = strchr(call, '+');
  const size_t length = plus ? static_cast<size_t>(plus - call) : strlen(call);
  snprintf(out, capacity, "%.*s", static_cast<int>(length), call);
}

void ring_caller_label(const char* call, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  if (!call) call = "";
  const char* plus = strchr(call, '+');
  if (!plus) {
    snprintf(out, capacity, "%s", call);
    return;
  }
  snprintf(out, capacity, "%.*s\r\n%s", static_cast<int>(plus - call), call, plus + 1);
}

bool ring_offers_take(uint32_t opts) { return (opts & (CF_MESSAGE | CF_POPNOTE)) != 0; }

void ring_port_label(uint16_t port, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  if (port == VESK_DEFAULT_PORT)
    out[0] = '\0';
  else
    snprintf(out, capacity, "%u", static_cast<unsigned>(port));
}
