// Greeting callers and collecting their call lines on one thread.
#include "calls/greeter.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "calls/answer.h"
#include "calls/answer_port.h"
#include "calls/listener_notes.h"
#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sys.h"
#include "platform/thread.h"

namespace {

// New connections taken from the listening socket per round, so that a burst
// does not starve the callers already waiting.
constexpr int ACCEPT_BURST = 64;

struct Pending {
  int32_t sock;
  CallAddress peer;
  long long deadline_ms;  // end of the wait for the call line
  int32_t accepted;       // time of acceptance, the record's `time`
  int length;
  char line[GREETER_LINE_MAX + 1];
};

}  // namespace

struct Greeter {
  int32_t listener;
  int count;
  Pending* calls;  // GREETER_MAX_PENDING entries, the first `count` in use
  int32_t socks[GREETER_MAX_PENDING + 1];
  uint8_t ready[GREETER_MAX_PENDING + 1];
};

namespace {

// The thread of one call: the record and its call line.
struct AnswerJob {
  CallRecord* record;
  int length;
  char line[GREETER_LINE_MAX + 1];
};

void answer_job_body(void* p) {
  AnswerJob* job = static_cast<AnswerJob*>(p);
  answer_call(job->record, job->line, job->length);
  free(job);
  answer_slot_release();
}

// Drops entry i (already closed or handed on) by moving the last one into it.
void forget(Greeter* g, int i) {
  g->calls[i] = g->calls[g->count - 1];
  g->count -= 1;
}

void hang_up(Greeter* g, int i) {
  net_close(&g->calls[i].sock);
  forget(g, i);
  // The last of a crowd gone: give its memory back, as after the last call.
  if (active_calls.load() == 0) process_trim_memory();
}

// The call has said what it wants, or its time is up: an answering thread
// takes it over, or it is refused when none can be had.
void hand_off(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  if (!answer_slot_take()) {
    listener_note("Too many calls at once: a call was refused");
    hang_up(g, i);
    return;
  }
  AnswerJob* job = static_cast<AnswerJob*>(malloc(sizeof(AnswerJob)));
  CallRecord* record = job ? answer_record_new(p->sock, &p->peer) : nullptr;
  if (!record) {
    free(job);
    answer_slot_release();
    listener_note("Out of memory: a call was refused");
    hang_up(g, i);
    return;
  }
  sock_set_nonblocking(p->sock, false);
  record->time = p->accepted;
  job->record = record;
  job->length = p->length;
  memcpy(job->line, p->line, static_cast<size_t>(p->length) + 1);
  if (!sys_thread_start(answer_job_body, job, ANSWER_THREAD_STACK)) {
    listener_note("Can not start thread!");
    net_close(&record->sock);
    free(record);
    free(job);
    answer_slot_release();
  }
  forget(g, i);
}

// Takes what a waiting caller sent, up to and including its line end (what
// follows stays in the socket for the answering thread). False when the
// entry is gone (handed on or hung up).
bool take_input(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  char* at = p->line + p->length;
  const int room = GREETER_LINE_MAX - p->length;
  int n = sock_peek(p->sock, at, room);
  if (n < 0 && sock_last_error() == SOCK_EWOULDBLOCK) return true;
  if (n <= 0) {
    hang_up(g, i);  // the caller has gone
    return false;
  }
  const char* end = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(n)));
  const int take = end ? static_cast<int>(end - at) + 1 : n;
  int got = sock_recv(p->sock, at, take);
  if (got <= 0) {
    hang_up(g, i);
    return false;
  }
  p->length += got;
  p->line[p->length] = '\0';
  if (memchr(at, '\n', static_cast<size_t>(got))) {
    hand_off(g, i);
    return false;
  }
  if (p->length >= GREETER_LINE_MAX) {
    listener_note("A call line without an end was refused");
    hang_up(g, i);
    return false;
  }
  return true;
}

// Room for one more waiting caller: the one that has been silent longest
// goes when the table is full. False when everybody waiting has spoken.
bool make_room(Greeter* g) {
  if (g->count < GREETER_MAX_PENDING) return true;
  int oldest = -1;
  for (int i = 0; i < g->count; ++i)
    if (g->calls[i].length == 0 && (oldest < 0 || g->calls[i].deadline_ms < g->calls[oldest].deadline_ms)) oldest = i;
  if (oldest < 0) return false;
  hang_up(g, oldest);
  return true;
}

void greet(Greeter* g, int32_t c, const CallAddress* peer) {
  if (!make_room(g)) {
    listener_note("Too many callers waiting: a call was refused");
    sock_shutdown_close(c);
    return;
  }
  active_calls += 1;  // from here on net_close counts it off
  ui_notify_main();
  sock_set_linger_off(c);
  if (ClientNoDelay) sock_set_nodelay(c);
  sock_set_nonblocking(c, true);
  char greeting[GREETER_LINE_MAX + 1];
  answer_greeting(greeting, sizeof greeting);
  int32_t sock = c;
  // A fresh connection has room for a line: a greeting that does not go out
  // whole means the caller has gone.
  if (!net_send_text(&sock, greeting)) return;
  Pending* p = &g->calls[g->count++];
  p->sock = sock;
  p->peer = *peer;
  p->deadline_ms = sys_monotonic_ms() + static_cast<long long>(answer_line_timeout) * 1000;
  p->accepted = static_cast<int32_t>(time(nullptr));
  p->length = 0;
  p->line[0] = '\0';
}

void accept_burst(Greeter* g) {
  for (int k = 0; k < ACCEPT_BURST; ++k) {
    CallAddress peer;
    memset(&peer, 0, sizeof peer);
    int32_t c = sock_accept(g->listener, &peer);
    if (c == -1) return;
    greet(g, c, &peer);
  }
}

int wait_slice(const Greeter* g, int slice_ms, long long now) {
  long long wait = slice_ms;
  for (int i = 0; i < g->count; ++i) {
    long long left = g->calls[i].deadline_ms - now;
    if (left < wait) wait = left;
  }
  return wait < 0 ? 0 : static_cast<int>(wait);
}

}  // namespace

Greeter* greeter_new(int32_t listener) {
  Greeter* g = new (std::nothrow) Greeter;
  if (!g) return nullptr;
  g->calls = static_cast<Pending*>(malloc(sizeof(Pending) * GREETER_MAX_PENDING));
  if (!g->calls) {
    delete g;
    return nullptr;
  }
  g->listener = listener;
  g->count = 0;
  sock_set_nonblocking(listener, true);
  return g;
}

void greeter_free(Greeter* g) {
  if (!g) return;
  while (g->count > 0) hang_up(g, g->count - 1);
  free(g->calls);
  delete g;
}

int greeter_pending(const Greeter* g) { return g ? g->count : 0; }

void greeter_round(Greeter* g, int slice_ms) {
  const int n = g->count;
  g->socks[0] = g->listener;
  for (int i = 0; i < n; ++i) g->socks[i + 1] = g->calls[i].sock;
  int r = sock_wait_many(g->socks, n + 1, g->ready, wait_slice(g, slice_ms, sys_monotonic_ms()));
  if (r < 0) {
    // Nothing here should fail; should it, do not spin on it.
    sock_wait_many(nullptr, 0, nullptr, 10);
    return;
  }
  // Entries move when one is dropped, so walk from the end: entry i is still
  // the socket that was waited on as socks[i + 1].
  for (int i = n - 1; i >= 0; --i)
    if (g->ready[i + 1]) take_input(g, i);
  const long long now = sys_monotonic_ms();
  for (int i = g->count - 1; i >= 0; --i)
    if (now >= g->calls[i].deadline_ms) hand_off(g, i);
  if (g->ready[0]) accept_burst(g);
}
