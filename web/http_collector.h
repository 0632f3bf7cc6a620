// The collector: one thread waits on every connection whose request head has
// not arrived whole, reading each into a bounded buffer until the head is
// complete or its time is up, and on every answered connection whose unread
// bytes are being dropped before it closes. Request threads hand it what
// they cannot answer at once, so a crowd of slow or silent clients costs a
// socket and a buffer each, never a thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sock.h"
#include "web/http_head.h"
#include "web/http_parse.h"

// Connections held at once; when the table is full the one that has been
// silent longest makes room for the newcomer.
constexpr int HTTP_PENDING_MAX = 1024;
// Hand-overs waiting for the collector's next round.
constexpr int HTTP_INBOX_MAX = 1024;
// What an answered or refused connection may still cost: its unread bytes
// are dropped for this long and up to this many, then it is closed.
constexpr int HTTP_DRAIN_MS = 2000;
constexpr int HTTP_DRAIN_BYTES = 64 * 1024;

// A connection and what has come of its head.
struct HttpArrival {
  int32_t sock;
  CallAddress peer;
  int32_t accepted;       // wall-clock time of acceptance (the call record's)
  long long deadline_ms;  // end of the wait for the head
  HttpHeadState state;    // how collecting ended (HTTP_HEAD_MORE while it goes on)
  size_t length;          // bytes received, NUL-terminated in `data`
  HttpHeadScan scan;
  char data[HTTP_HEADER_SIZE];
};

// Takes over a connection whose head is whole, bad or too long (its socket
// is the callee's from then on); called on the collector's thread.
typedef void (*HttpDispatch)(void* context, HttpArrival* arrival);

struct HttpCollector;

// A collector woken through `wake` (readable when a hand-over waits; the
// collector reads and drops what arrives on it) and whose `signal` end
// hand-overs write to; it owns both. nullptr without memory.
HttpCollector* http_collector_new(int32_t wake, int32_t signal, HttpDispatch dispatch, void* context);
// Closes every connection still held, and the wake pair, and frees it.
void http_collector_free(HttpCollector* c);

// From any thread: a connection whose head has not come whole (non-blocking
// from now on). False when the collector cannot take it: the caller closes it.
bool http_collector_hand(HttpCollector* c, const HttpArrival* arrival);
// From any thread: a connection answered or refused with its sending side
// shut, whose unread bytes are dropped within the bounds above before it is
// closed. Closed at once when the collector cannot take it.
void http_collector_drain(HttpCollector* c, int32_t sock);

// Lets go of every connection held or handed over; later hand-overs are
// refused (drains closed at once). The collector's thread calls it when it
// stops.
void http_collector_close(HttpCollector* c);

// One round: waits up to `slice_ms` on every connection held and the wake
// end, takes what arrived, hands on whole heads, ends what has expired.
void http_collector_round(HttpCollector* c, int slice_ms);
// Ends the collector's wait at once (from any thread).
void http_collector_wake(HttpCollector* c);
// Connections held now.
int http_collector_held(const HttpCollector* c);

// Reads the first piece of a new connection's head (`a->data` and the rest
// of it zeroed or set by the caller) when something has arrived: true when
// the connection is still there (a->state says how far the head is).
bool http_arrival_first_read(HttpArrival* a);
