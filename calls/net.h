// Network helpers: every byte of every call goes through these.
//
// Sockets are passed by reference: a helper that fails closes the socket
// itself (net_close sets it to -1), so callers test for -1 afterwards.
// Error numbers are the Windows Sockets ones on every platform.
//
// A call's socket belongs to the thread that runs the call, and only that
// thread closes it: its helpers, its own windows inside ui_pump (none of its
// helpers is inside a socket call then), its end. While another thread uses
// the socket too (a chat's receive worker), that thread only hangs it up, and
// so does the owner until the other has let go: a closed number can go to a
// new connection while a reader still blocked on it would read that one.
#pragma once
#include "core/call_record.h"
#include "core/globals.h"
#include "core/net_service.h"

// net_recv mode bits
constexpr int NET_BULK = 1;   // each receive asks for all the room left (else one byte at a time)
constexpr int NET_LINE = 2;   // collect until the data ends with a line feed
constexpr int NET_STRIP = 4;  // line mode: remove the CR LF or LF that ends the line

// sign, port 54637, opts privacy, sock -1, everything else zero or empty.
void call_record_init(CallRecord* record);

// Splits record->call ("user@host:port+extra") into host and port; the port
// keeps its value unless the text names one. 0, or 1 when the host part is
// longer than 64 characters (host is then empty).
int call_parse_target(CallRecord* record);

// Resolves record->host and connects to record->port, pumping the calling
// thread's messages in 100 ms slices; a Cancel that closes record->sock
// meanwhile ends it with 10004. Reports failures unless opts has CF_QUIET.
// 0 connected (sock valid, active_calls counted), -1 failed (serr holds why).
int net_connect_call(CallRecord* record);

// Receives up to `capacity` bytes (the first `capacity` bytes of the buffer
// are zeroed first; pass one less than the buffer's size to always get a
// terminated text). Waits at most timeout_seconds in all (0 or less: no
// limit), in 100 ms slices with ui_pump between them when pump is set.
// Line mode without bulk reads exactly one line and leaves the rest in the
// socket; a line longer than the capacity is dropped and reading goes on.
// Returns the count (0 on time-out), or -1 when the connection failed or was
// closed (the socket is then closed). What arrived before a close is returned
// first; the next call reports the close.
int net_recv(int32_t* sock, char* buffer, int capacity, int mode, int pump, int timeout_seconds);

// As net_recv with the time limit in milliseconds (negative: no limit; 0: the
// time is already up, only bytes already waiting are taken).
int net_recv_ms(int32_t* sock, char* buffer, int capacity, int mode, int pump, long long timeout_ms);

// 1 data pending, 0 nothing pending, -1 closed or failed (socket closed).
int net_poll(int32_t* sock);

// Sends the text with one send: 1 sent completely, 0 failed (socket closed).
int net_send_text(int32_t* sock, const char* text);

// Closes once (a second call does nothing): active_calls -1, the thread's last
// network error kept as it was, the main window nudged. On a borrowing thread
// (NetBorrowing) it only hangs up.
void net_close(int32_t* sock);

// Shuts both directions down and leaves the socket open for its owner to
// close. A receive blocked on it wakes where the system wakes it (POSIX); a
// helper that waits in slices (pump on) also sees the hang-up after the
// slice and fails as on a socket a Cancel closed ("not a socket"), for
// Windows Sockets under Wine leaves a wait on a shut-down socket waiting.
// Nothing once it is closed; safe from any thread, never on a number already
// given back.
void net_hang_up(int32_t* sock);

// True from a hang-up of the socket until its owner closes it.
bool net_hung_up(const int32_t* sock);

// While one lives, the calling thread reads a socket that another thread
// owns (a chat's receive worker): net_close there, the helpers' own closes on
// failure among them, only hangs up.
struct NetBorrowing {
  NetBorrowing();
  ~NetBorrowing();
  NetBorrowing(const NetBorrowing&) = delete;
  NetBorrowing& operator=(const NetBorrowing&) = delete;

 private:
  bool was_borrowing;
};

// The local IPv4 address (network order) by the host's name and its reverse
// look-up, or 0; with a window, shows progress and the result in it.
uint32_t net_local_address(UiWindow window);
