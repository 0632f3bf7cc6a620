// Text a caller sent before its chat began: the first line of a plain
// terminal user (which is no call line), a foreign service's banner on the
// calling side, and what a caller types while the incoming-call dialog rings.
// The chat window shows it as the first remote text, so nothing typed is lost.
#pragma once
#include "core/call_record.h"

constexpr int EARLY_TEXT_MAX = 4096;  // bytes kept per call

// Adds bytes for the call (beyond EARLY_TEXT_MAX they are dropped).
void early_text_keep(const CallRecord* record, const char* bytes, int length);
// Moves the call's text into `out` (at most capacity - 1 bytes, NUL-terminated)
// and forgets it: the byte count, 0 when there is none.
int early_text_take(const CallRecord* record, char* out, int capacity);
// Forgets the call's text (the call has ended).
void early_text_drop(const CallRecord* record);
// Reads what has already arrived on the call's socket, without waiting, into
// its early text while there is room, and drops what is beyond it, so that a
// hang-up behind it is still seen. False when the caller has gone (the
// socket is then closed).
bool early_text_absorb(CallRecord* record);
