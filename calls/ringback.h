// Ring-back while the callee decides: a sound (and a flash) every 5 seconds.
// All open-connection dialogs share one last-ring-back tick, so several calls
// at once do not ring over each other.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

// The tick (32-bit milliseconds) and message passed by the direct first call.
constexpr uint32_t RINGBACK_OPENING = 0xFFFFFFFFu;
constexpr int RINGBACK_EVERY_SECONDS = 5;
constexpr uint32_t RINGBACK_GAP_MS = 5000;

// The process-wide state of the rule.
extern std::atomic<bool> ringback_rung;           // a ring-back happened in this process
extern std::atomic<uint32_t> ringback_last_tick;  // its tick

// True when a ring-back is due at `tick`, `elapsed` whole seconds after the
// connection was made: on the first ring-back of the process or a 5-second
// beat, and at least 5,000 ms after the last one. The gap is an unsigned
// 32-bit difference, so it holds across the wrap of the tick count.
bool ringback_due(bool rung_before, uint32_t last, int64_t elapsed, uint32_t tick);

// One tick of timer 3 of a calling dialog (the direct first call passes
// RINGBACK_OPENING for both message and tick and starts the timer). Stops the
// timer and any sound when the record is gone or its connection has ended.
// `now` is the clock of record->time (seconds).
void ringback_tick(UiWindow dialog, CallRecord* record, uint32_t message, uint32_t tick, int64_t now);
