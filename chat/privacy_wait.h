// While this side's privacy request waits for the peer's acknowledgement the
// stream carries nothing but privacy sequences. What the user types meanwhile
// is kept here and sent once the level is settled: acknowledged, given up
// after a time limit, or reset by Resynch.
#pragma once
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

constexpr int PRIVACY_WAIT_LIMIT_MS = 30000;  // an unanswered request is given up after this
constexpr int PRIVACY_QUEUE_MAX = 32768;      // bytes typed meanwhile that are kept

// A request for `level` went out and waits (call after sending it).
void privacy_wait_begin(const CallRecord* record, int level);
// Keeps typed bytes for later; false when the queue is full (they are dropped).
bool privacy_wait_queue(const CallRecord* record, const char* bytes, int length);
// The acknowledgement of `level` arrived: sends what was kept at the new
// level, and says so in the status when the peer settled on another level
// than the one asked for.
void privacy_wait_settled(UiWindow window, CallRecord* record, int level);
// Gives up a request that has waited longer than the limit (`now_ms` on the
// steady clock): the gate opens, the levels stay, the status says why, and
// what was kept goes out. True when it gave up.
bool privacy_wait_check(UiWindow window, CallRecord* record, long long now_ms);
// Forgets the wait and what was kept (Resynch sends it; the end of a chat drops it).
void privacy_wait_flush(UiWindow window, CallRecord* record);
void privacy_wait_drop(const CallRecord* record);
