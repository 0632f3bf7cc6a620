// The data path of a file call: blocks of file contents in and out without a
// system call more than needed, while the window's thread stays responsive
// (its messages are served at a bounded rate) and every wait has a limit.
#pragma once
#include <cstdint>

// Both work on a socket in non-blocking mode (xfer_nonblocking), so that no
// call ever blocks the window's thread.

// Puts the socket in non-blocking mode; false when it cannot be.
bool xfer_nonblocking(int32_t sock);

// Receives at most `want` bytes: the count (> 0), or -1 when the connection
// failed, was closed by the peer, or nothing came within timeout_seconds
// (the socket is then closed and the last error says why).
int xfer_recv_data(int32_t* sock, char* buffer, int want, int timeout_seconds);

// Sends all `length` bytes within timeout_seconds: false when the
// connection failed or stalled (the socket is then closed).
bool xfer_send_all(int32_t* sock, const char* data, int length, int timeout_seconds);

// True at most every few tens of milliseconds: time to serve the window's
// messages and refresh its progress.
bool xfer_refresh_due();

// True when the window's texts were last refreshed a refresh period ago or
// more (and counts this as a refresh): small files pass many times faster
// than anybody reads, and each text set costs the window a repaint.
bool xfer_view_due();
// A file this large has its own texts shown however fast files pass.
constexpr uint64_t XFER_SHOWN_FILE_SIZE = 64 * 1024;

// Waits up to ms for room to send (the platform's part): 1 maybe, -1 failed.
int xfer_wait_writable(int32_t sock, int ms);
