// What the portable socket helpers (sock_common.cpp) ask of each system's
// socket file (sock_win.cpp, sock_posix.cpp). Only platform/ includes it.
#pragma once
#include <cstdint>

#include "platform/sock.h"

// The local address of a socket as the system reports it; 0, or -1 with the
// last error set.
int sock_local_name(int32_t s, CallAddress* own);

// One wait, up to `ms` (ms < 0: for ever), for any of `count` sockets
// (0..SOCK_WAIT_MANY_MAX) to become readable; sets ready[i] to 1 for each that
// is and leaves the others as they are. 0, or -1 when the wait failed (an
// interrupted wait is 0 with none marked).
int sock_mark_readable(const int32_t* socks, int count, uint8_t* ready, int ms);
