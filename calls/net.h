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

// net_recv mode bit: each receive asks for all the room left (else one byte
// at a time). Lines are read with the line reader (calls/net_reader.h).
constexpr int NET_BULK = 1;

// sign, port 54637, opts privacy, sock -1, everything else zero or empty.
void call_record_init(CallRecord* record);

// The record of an accepted connection: call_record_init, then the socket,
// the time it came, the peer's address and port (0 without a peer), and opts
// CF_INCOMING alone.
void call_record_answered(CallRecord* record, int32_t sock, const CallAddress* peer, int32_t now);

// Splits record->call ("user@host:port+extra") into host and port; the port
// keeps its value unless the text names one. False when the host part is
// longer than 64 characters (host is then empty).
bool call_parse_target(CallRecord* record);

// Resolves record->host and connects to record->port, pumping the calling
// thread's messages in 100 ms slices; a Cancel that closes record->sock
// meanwhile ends it with 10004. Reports failures unless opts has CF_QUIET.
// True connected (sock valid, active_calls counted); false failed (serr
// holds why).
bool net_connect_call(CallRecord* record);

// Receives up to `capacity` bytes (the first `capacity` bytes of the buffer
// are zeroed first; pass one less than the buffer's size to always get a
// terminated text). Waits at most timeout_seconds in all (0 or less: no
// limit), in 100 ms slices with ui_pump between them when pump is set.
// Returns the count (0 on time-out), or -1 when the connection failed or was
// closed (the socket is then closed).
int net_recv(int32_t* sock, char* buffer, int capacity, int mode, int pump, int timeout_seconds);

// As net_recv with the time limit in milliseconds (negative: no limit; 0: the
// time is already up, only bytes already waiting are taken).
int net_recv_ms(int32_t* sock, char* buffer, int capacity, int mode, int pump, long long timeout_ms);

// A deadline `seconds` from now on the clock every network wait goes by
// (milliseconds); -1, no limit, for 0 or less.
long long net_deadline(int seconds);

// Waits until the socket is readable or the deadline (-1: none) passes, in
// 100 ms slices with ui_pump between them when pump is set: 1 readable, 0 the
// deadline passed, -1 the wait failed (a socket closed under it by a cancel
// reports "not a socket").
int net_wait_readable(int32_t* sock, bool pump, long long deadline_ms);

// While one lives, the calling thread's pumping waits (pump set) also wake
// the moment a message comes for its windows, not only after each 100 ms
// slice: a file call's window answers at once while the socket is quiet.
struct NetWakeOnMessages {
  NetWakeOnMessages();
  ~NetWakeOnMessages();
  NetWakeOnMessages(const NetWakeOnMessages&) = delete;
  NetWakeOnMessages& operator=(const NetWakeOnMessages&) = delete;

 private:
  bool was_waking;
};

enum NetPoll {
  NET_POLL_DATA,  // bytes are waiting
  NET_POLL_NONE,  // nothing yet
  NET_POLL_GONE,  // closed or failed (the socket is then closed)
};
NetPoll net_poll(int32_t* sock);

// Sends the text with one send: true when sent completely; false when it
// failed (the socket is then closed).
bool net_send_text(int32_t* sock, const char* text);
// The same for bytes that may hold NULs.
bool net_send_bytes(int32_t* sock, const char* data, int length);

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
