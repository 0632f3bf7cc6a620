// Network helpers: every byte of every call goes through these.
//
// Sockets are passed by reference: a helper that fails closes the socket
// itself (net_close sets it to -1), so callers test for -1 afterwards.
// Error numbers are the Windows Sockets ones on every platform.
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

// The record of an accepted connection: call_record_init, then the socket,
// the time it came, the peer's address and port (0 without a peer), and opts
// CF_INCOMING alone.
void call_record_answered(CallRecord* record, int32_t sock, const CallAddress* peer, int32_t now);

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
// network error kept as it was, the main window nudged.
void net_close(int32_t* sock);

// The local IPv4 address (network order) by the host's name and its reverse
// look-up, or 0; with a window, shows progress and the result in it.
uint32_t net_local_address(UiWindow window);
