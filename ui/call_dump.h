// The call debug dump's text: every field of a call record, one a line.
#pragma once
#include <cstddef>

struct CallRecord;

// Writes the dump of `record` into `out` (always NUL-terminated); the length
// it would have had, as snprintf counts it.
int call_dump_text(const CallRecord* record, char* out, size_t capacity);
