// What the incoming-call dialog decides without a window: when it rings, when
// it gives up, when the caller has gone, and what it shows.
//
// Every ringing dialog of the process shares one last-ring tick, so that
// several calls at once do not ring over each other.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/call_record.h"

// The tick of the last ring (a 32-bit millisecond tick count); 0 before the
// first ring of the process.
extern std::atomic<uint32_t> ring_last_tick;

// The tick passed by the direct call on opening the dialog (-1).
constexpr uint32_t RING_OPENING_TICK = 0xFFFFFFFFu;
// Rings fall on the whole seconds since the call was accepted that are a
// multiple of this, and are at least RING_GAP_MS apart.
constexpr int RING_EVERY_SECONDS = 7;
constexpr uint32_t RING_GAP_MS = 7000;

// True when a call accepted `elapsed` seconds ago has waited longer than
// `timeout` seconds; a timeout of 0 never ends the ringing.
bool ring_timed_out(int timeout, int64_t elapsed);

// True when a ring is due at `tick`, `elapsed` seconds after the call was
// accepted, the last ring having been at `last`: on the first ring of the
// process or on a 7-second beat, and at least 7,000 ms after the last ring.
// The gap is the unsigned 32-bit rule "tick >= last + 7000", kept right across
// the wrap of the tick count; the opening call always passes it.
bool ring_due(uint32_t last, int64_t elapsed, uint32_t tick);

// Claims a due ring in `last` (sets it to `tick`): true when this caller is
// the one to ring. Two dialogs ticking at the same moment ring once.
bool ring_claim(std::atomic<uint32_t>* last, int64_t elapsed, uint32_t tick);

enum RingAction {
  RING_STOP,       // no call record on the dialog: stop the timer, nothing else
  RING_NO_ANSWER,  // nobody answered within ServerTimeout: end with 5015
  RING_HUNG_UP,    // the caller closed the connection (or it failed): end with 2001
  RING_NOW,        // ring (sound, flash) now; the shared tick is already taken
  RING_WAIT,       // nothing to do this tick
};

// One tick of a ringing dialog's timer for `record` (may be null) at `now`
// (seconds, the clock of record->time) and `tick`. Reads ServerTimeout and
// polls the record's socket (which is closed when the caller has gone).
RingAction ring_step(CallRecord* record, int32_t now, uint32_t tick);

// The dialog's caption: the call text up to its first "+".
void ring_caption(const char* call, char* out, size_t capacity);

// The caller's label: the call text with its first "+" turned into a line break.
void ring_caller_label(const char* call, char* out, size_t capacity);

// Take Mesg. and Take Note are offered when the call also asks for a message
// or a popnote.
bool ring_offers_take(uint32_t opts);

// The text of the port label: the port when it is not the usual one, else "".
void ring_port_label(uint16_t port, char* out, size_t capacity);
