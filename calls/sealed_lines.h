// The greeting and call line of a chat between two capable copies, kept (as
// their digest) for the chat's levels 4 and 5, whose exchange is bound to
// them: a man in the middle who changes either line gets other keys.
#pragma once
#include <cstdint>

#include "core/call_record.h"

// Keeps the digest of the lines for the call's record (replacing any).
void sealed_lines_keep(const CallRecord* record, const char* greeting, const char* line, int length);
// The digest kept for the record; 32 zero bytes when none was.
void sealed_lines_of(const CallRecord* record, uint8_t out[32]);
// The call is over: its digest goes.
void sealed_lines_forget(const CallRecord* record);
