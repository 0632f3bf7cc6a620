// The web listener: accepts browsers on HttpPort and hands each connection to
// a request thread. (web/http.h holds what other windows call.)
#pragma once
#include <cstddef>
#include <cstdint>

// Request threads answering at once, at most; one more takes what comes
// while they are all busy, and refuses it (503) unless one comes free soon.
constexpr int HTTP_MAX_THREADS = 128;
// Request threads need little stack: their buffers live on the heap.
constexpr size_t HTTP_REQUEST_STACK = 256 * 1024;

// The listener's thread body for the listener started as number `generation`:
// opens the port (failures are reported with the caption "Vesk HTTP Server
// FATAL error" and end it), sets http_state to 1 and starts the request
// threads, which accept until the server is stopped.
void http_listener(unsigned generation);

// Stops the server at once: the listening socket is closed now (requests
// being answered finish); http_state is 2 until the listener thread has ended.
void http_stop();

// The port the listener is bound to (HttpPort, or the one the system chose for
// port 0), 0 while it is not listening.
uint16_t http_listener_port();
