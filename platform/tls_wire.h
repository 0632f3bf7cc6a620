// The socket side of a TLS session, shared by both platforms' sessions:
// bounded reads in pump-friendly slices, whole sends, deadlines, wiping.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/tls.h"

// The moment (on a monotonic clock, ms) a time limit runs out; -1 for none.
long long tls_deadline_after(long long timeout_ms);

// Waits until the socket is readable or the deadline passes, in slices of at
// most 100 ms with the pump called between them, then reads what is there
// (at most `capacity` bytes). TLS_OK with *got > 0; TLS_TIMED_OUT; TLS_CLOSED
// when the peer closed, the read failed or the socket was set to -1.
TlsResult tls_read_some(int32_t* sock, TlsPump pump, long long deadline, char* buffer, int capacity, int* got);

// Sends every byte; a send the socket does not take within its send time
// limit gives TLS_TIMED_OUT, any other failure TLS_CLOSED.
TlsResult tls_send_all(int32_t* sock, const char* data, int length);

// Limits every following send on the socket to `timeout_ms` (nothing when < 1).
void tls_limit_sends(int32_t* sock, long long timeout_ms);
