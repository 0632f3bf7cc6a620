// The web collector's wake-up line: a loopback connection through the
// server's own listening socket, so that a request thread handing over a
// connection can end the collector's wait at once.
#pragma once
#include <cstdint>

// Connects to `listener` (bound to `port`, host order; nobody else accepts
// on it yet) and accepts that very connection: `*wake` is the accepted end,
// `*signal` the connecting one. A stranger's connection accepted meanwhile is
// closed. False when the pair could not be made.
bool http_wake_pair(int32_t listener, uint16_t port, int32_t* wake, int32_t* signal);
