// Collecting request heads, and dropping answered connections' unread bytes,
// on one thread.
#include "web/http_collector.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/sys.h"

namespace {

// A connection held by the collector: a head being collected, or an answered
// one being drained (its `arrival` then unused but for the socket).
struct Held {
  bool draining;
  long long last_ms;      // when it last sent something, or arrived
  long long deadline_ms;  // when it is let go
  int drained;            // bytes dropped so far
  HttpArrival arrival;
};

}  // namespace

struct HttpCollector {
  int32_t wake;
  int32_t signal;
  HttpDispatch dispatch;
  void* context;
  int count;
  Held* held;  // HTTP_PENDING_MAX entries, the first `count` in use
  int32_t socks[HTTP_PENDING_MAX + 1];
  uint8_t ready[HTTP_PENDING_MAX + 1];

  // Hand-overs from request threads, taken at each round.
  std::mutex inbox_lock;
  std::atomic<bool> woken{false};
  bool closed;
  int arrivals;
  int drains;
  HttpArrival* inbox;  // HTTP_INBOX_MAX entries
  int32_t drain_socks[HTTP_INBOX_MAX];
};

namespace {

void forget(HttpCollector* c, int i) {
  if (i != c->count - 1) c->held[i] = c->held[c->count - 1];
  c->count -= 1;
}

void let_go(HttpCollector* c, int i) {
  sock_shutdown_close(c->held[i].arrival.sock);
  forget(c, i);
}

// Room for one more: the connection that has been silent longest goes (of
// two as silent, the one that sent less) when the table is full.
void make_room(HttpCollector* c) {
  if (c->count < HTTP_PENDING_MAX) return;
  int pick = 0;
  for (int i = 1; i < c->count; ++i) {
    const Held& h = c->held[i];
    const Held& p = c->held[pick];
    if (h.last_ms < p.last_ms || (h.last_ms == p.last_ms && h.arrival.length < p.arrival.length)) pick = i;
  }
  let_go(c, pick);
}

void hold_head(HttpCollector* c, const HttpArrival* a) {
  make_room(c);
  Held* h = &c->held[c->count++];
  h->draining = false;
  h->last_ms = sys_monotonic_ms();
  h->deadline_ms = a->deadline_ms;
  h->drained = 0;
  h->arrival = *a;
}

void hold_drain(HttpCollector* c, int32_t sock) {
  make_room(c);
  Held* h = &c->held[c->count++];
  h->draining = true;
  h->last_ms = sys_monotonic_ms();
  h->deadline_ms = h->last_ms + HTTP_DRAIN_MS;
  h->drained = 0;
  h->arrival.sock = sock;
  h->arrival.length = 0;
}

// The head is whole, bad or too long: whoever answers takes it over.
void hand_on(HttpCollector* c, int i) {
  HttpArrival* a = &c->held[i].arrival;
  sock_set_nonblocking(a->sock, false);
  c->dispatch(c->context, a);
  forget(c, i);
}

void take_head(HttpCollector* c, int i) {
  HttpArrival* a = &c->held[i].arrival;
  const int room = static_cast<int>(sizeof a->data - 1 - a->length);
  const int n = sock_recv(a->sock, a->data + a->length, room);
  if (n < 0 && sock_last_error() == SOCK_EWOULDBLOCK) return;
  if (n <= 0) {
    // The client's end after a whole request line is a request.
    if (!http_head_ends_request(&a->scan)) return let_go(c, i);
    a->state = HTTP_HEAD_COMPLETE;
    a->scan.head_length = a->length;
    return hand_on(c, i);
  }
  a->length += static_cast<size_t>(n);
  a->data[a->length] = '\0';
  c->held[i].last_ms = sys_monotonic_ms();
  a->state = http_head_judge(&a->scan, a->data, a->length, sizeof a->data);
  if (a->state != HTTP_HEAD_MORE) hand_on(c, i);
}

void take_drained(HttpCollector* c, int i) {
  char dropped[4096];
  const int n = sock_recv(c->held[i].arrival.sock, dropped, sizeof dropped);
  if (n < 0 && sock_last_error() == SOCK_EWOULDBLOCK) return;
  if (n <= 0) return let_go(c, i);
  c->held[i].drained += n;
  c->held[i].last_ms = sys_monotonic_ms();
  if (c->held[i].drained >= HTTP_DRAIN_BYTES) let_go(c, i);
}

void take_inbox(HttpCollector* c, bool close) {
  std::lock_guard<std::mutex> guard(c->inbox_lock);
  for (int k = 0; k < c->arrivals; ++k) {
    if (close)
      sock_shutdown_close(c->inbox[k].sock);
    else
      hold_head(c, &c->inbox[k]);
  }
  for (int k = 0; k < c->drains; ++k) {
    if (close)
      sock_shutdown_close(c->drain_socks[k]);
    else
      hold_drain(c, c->drain_socks[k]);
  }
  c->arrivals = 0;
  c->drains = 0;
  if (close) c->closed = true;
}

}  // namespace

void http_collector_wake(HttpCollector* c) {
  if (!c->woken.exchange(true)) sock_send(c->signal, "w", 1);
}

namespace {

void empty_wake(HttpCollector* c) {
  char bytes[64];
  sock_recv(c->wake, bytes, sizeof bytes);
  c->woken = false;
}

int wait_slice(const HttpCollector* c, int slice_ms, long long now) {
  long long wait = slice_ms;
  for (int i = 0; i < c->count; ++i) {
    const long long left = c->held[i].deadline_ms - now;
    if (left < wait) wait = left;
  }
  return wait < 0 ? 0 : static_cast<int>(wait);
}

}  // namespace

HttpCollector* http_collector_new(int32_t wake, int32_t signal, HttpDispatch dispatch, void* context) {
  HttpCollector* c = new (std::nothrow) HttpCollector;
  if (!c) return nullptr;
  c->held = static_cast<Held*>(malloc(sizeof(Held) * HTTP_PENDING_MAX));
  c->inbox = static_cast<HttpArrival*>(malloc(sizeof(HttpArrival) * HTTP_INBOX_MAX));
  if (!c->held || !c->inbox) {
    free(c->held);
    free(c->inbox);
    delete c;
    return nullptr;
  }
  c->wake = wake;
  c->signal = signal;
  c->dispatch = dispatch;
  c->context = context;
  c->count = 0;
  c->arrivals = 0;
  c->drains = 0;
  c->closed = false;
  sock_set_nonblocking(wake, true);
  return c;
}

void http_collector_close(HttpCollector* c) {
  take_inbox(c, true);
  while (c->count > 0) let_go(c, c->count - 1);
}

void http_collector_free(HttpCollector* c) {
  if (!c) return;
  http_collector_close(c);
  sock_shutdown_close(c->wake);
  sock_shutdown_close(c->signal);
  free(c->held);
  free(c->inbox);
  delete c;
}

bool http_collector_hand(HttpCollector* c, const HttpArrival* arrival) {
  sock_set_nonblocking(arrival->sock, true);
  {
    std::lock_guard<std::mutex> guard(c->inbox_lock);
    if (c->closed || c->arrivals >= HTTP_INBOX_MAX) return false;
    c->inbox[c->arrivals++] = *arrival;
  }
  http_collector_wake(c);
  return true;
}

void http_collector_drain(HttpCollector* c, int32_t sock) {
  sock_set_nonblocking(sock, true);
  {
    std::lock_guard<std::mutex> guard(c->inbox_lock);
    if (!c->closed && c->drains < HTTP_INBOX_MAX) {
      c->drain_socks[c->drains++] = sock;
      sock = -1;
    }
  }
  if (sock != -1) {
    sock_shutdown_close(sock);
    return;
  }
  http_collector_wake(c);
}

void http_collector_round(HttpCollector* c, int slice_ms) {
  const int n = c->count;
  c->socks[0] = c->wake;
  for (int i = 0; i < n; ++i) c->socks[i + 1] = c->held[i].arrival.sock;
  const int r = sock_wait_many(c->socks, n + 1, c->ready, wait_slice(c, slice_ms, sys_monotonic_ms()));
  if (r < 0) {
    sock_wait_many(nullptr, 0, nullptr, 10);  // nothing here should fail; should it, do not spin
    return;
  }
  // Entries move when one is dropped, so walk from the end: entry i is still
  // the socket that was waited on as socks[i + 1].
  for (int i = n - 1; i >= 0; --i) {
    if (!c->ready[i + 1]) continue;
    if (c->held[i].draining)
      take_drained(c, i);
    else
      take_head(c, i);
  }
  const long long now = sys_monotonic_ms();
  for (int i = c->count - 1; i >= 0; --i)
    if (now >= c->held[i].deadline_ms) let_go(c, i);
  if (c->ready[0]) empty_wake(c);
  take_inbox(c, false);
}

int http_collector_held(const HttpCollector* c) { return c ? c->count : 0; }

bool http_arrival_first_read(HttpArrival* a) {
  a->state = HTTP_HEAD_MORE;
  a->length = 0;
  a->data[0] = '\0';
  http_head_start(&a->scan);
  // Only a look: whatever has not arrived yet is the collector's to wait for.
  if (sock_wait_readable(a->sock, 0) != 1) return true;
  const int n = sock_recv(a->sock, a->data, static_cast<int>(sizeof a->data - 1));
  if (n <= 0) return false;
  a->length = static_cast<size_t>(n);
  a->data[a->length] = '\0';
  a->state = http_head_judge(&a->scan, a->data, a->length, sizeof a->data);
  return true;
}
