// The request threads of the web server: a small pool that grows on demand up
// to a cap, with a bounded queue of accepted connections in front of it.
// A connection the pool cannot take is refused by the listener.
#pragma once
#include <cstdint>

#include "platform/sock.h"

constexpr int HTTP_MAX_THREADS = 64;    // request threads at most
constexpr int HTTP_MAX_WAITING = 2048;  // accepted connections waiting for a thread
constexpr int HTTP_IDLE_SECONDS = 30;   // an idle request thread ends after this

struct HttpJob {
  int32_t sock;
  CallAddress addr;
  int32_t time;
};

enum HttpSubmit {
  HTTP_TAKEN = 0,      // queued; a request thread answers it
  HTTP_BUSY = 1,       // the queue is full
  HTTP_NO_THREAD = 2,  // no request thread exists and none could be started
};

// Hands an accepted connection to the request threads.
HttpSubmit http_pool_submit(const HttpJob& job);

// Request threads alive now (busy or idle).
int http_pool_threads();
