// Greeting callers and collecting their call lines on one thread.
#include "calls/greeter.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "calls/answer.h"
#include "calls/answer_body_collect.h"
#include "calls/answer_pool.h"
#include "calls/answer_port.h"
#include "calls/body_tail.h"
#include "calls/call_lines.h"
#include "calls/listener_notes.h"
#include "calls/net.h"
#include "calls/sealed_call.h"
#include "calls/sealed_call_state.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sys.h"

namespace {

// New connections taken from the listening socket per round, so that a burst
// does not starve the callers already waiting.
constexpr int ACCEPT_BURST = 64;
// How often calls waiting for a thread look for one.
constexpr int READY_SLICE_MS = 2;
// What a sealed call's answer and prompt take on the wire: one send.
constexpr int SEALED_HELLO_BYTES = SEALED_ANSWER_BYTES + 80 + SEALED_OVERHEAD;

enum Stage {
  STAGE_LINE,   // waiting for the call line
  STAGE_OFFER,  // a sealed call: waiting for the caller's offer
  STAGE_BODY,   // prompted, collecting a message or popnote body
  STAGE_READY,  // complete, waiting for an answering thread
};

struct Pending {
  int32_t sock;
  CallAddress peer;
  Stage stage;
  long long deadline_ms;  // end of the wait for the call line, the body, or a thread
  int32_t accepted;       // time of acceptance, the record's `time`
  int length;
  char line[GREETER_LINE_MAX + 1];
  CollectedBody* body;     // STAGE_OFFER on, when a body is collected
  SealedCallee* exchange;  // STAGE_OFFER: the offer as it comes
  BodyTail tail;
  long long body_start_ms, line_start_ms, line_ms, total_ms;
  long long ready_order;  // calls waiting for a thread go in the order they became ready
};

}  // namespace

struct Greeter {
  int32_t listener;
  // This greeter's share of GREETER_MAX_PENDING, GREETER_QUEUE_MAX and GREETER_SHARE_MAX.
  int max_pending, queue_max, share_max;
  int count;
  Pending* calls;  // max_pending entries, the first `count` in use
  int waiting_for_thread;
  long long next_order;
  bool counts_changed;  // callers came this round: the main window is told once
  // A sealed body's bytes of one round, and the text of the record opened.
  uint8_t sealed_in[SEALED_RECORD_MAX + SEALED_OVERHEAD];
  uint8_t sealed_text[SEALED_RECORD_MAX];
  int32_t socks[GREETER_MAX_PENDING + 1];
  int index[GREETER_MAX_PENDING + 1];  // the entry of each waited socket
  uint8_t ready[GREETER_MAX_PENDING + 1];
};

namespace {

// The thread of one call: the record and its call line.
struct AnswerJob {
  CallRecord* record;
  CollectedBody* body;
  int length;
  char line[GREETER_LINE_MAX + 1];
};

void answer_job_body(void* p) {
  AnswerJob* job = static_cast<AnswerJob*>(p);
  // Its thread waits on it, but for a collected body, which only hears its
  // answer (a line) and ends.
  if (!job->body) sock_set_nonblocking(job->record->sock, false);
  answer_call(job->record, job->line, job->length, job->body);
  free(job);
  answer_slot_release();
}

// Drops entry i (already closed or handed on) by moving the last one into it.
void forget(Greeter* g, int i) {
  if (g->calls[i].stage == STAGE_READY) g->waiting_for_thread -= 1;
  g->calls[i] = g->calls[g->count - 1];
  g->count -= 1;
}

// The offer is no longer awaited: its bytes are wiped.
void end_exchange(Pending* p) {
  if (!p->exchange) return;
  sealed_callee_end(p->exchange);
  free(p->exchange);
  p->exchange = nullptr;
}

void hang_up(Greeter* g, int i) {
  end_exchange(&g->calls[i]);
  collected_body_free(g->calls[i].body);
  g->calls[i].body = nullptr;
  net_close(&g->calls[i].sock);
  forget(g, i);
  // The last of a crowd gone: give its memory back, as after the last call.
  if (active_calls.load() == 0) process_trim_memory();
}

// Every answering thread is busy: the call waits for one, in a bounded
// queue, up to its time limit.
void wait_for_thread(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  if (p->stage == STAGE_READY) return;
  if (g->waiting_for_thread >= g->queue_max) {
    listener_note("Too many calls at once: a call was refused");
    hang_up(g, i);
    return;
  }
  p->stage = STAGE_READY;
  p->deadline_ms = sys_monotonic_ms() + static_cast<long long>(answer_line_timeout) * 1000;
  p->ready_order = g->next_order++;
  g->waiting_for_thread += 1;
}

// The call is complete (its call line, and its body when the greeter takes
// it), or its time is up: an answering thread takes it over, or it waits
// for one.
void hand_off(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  end_exchange(p);
  if (!answer_slot_take()) {
    wait_for_thread(g, i);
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
  record->time = p->accepted;
  job->record = record;
  job->body = p->body;
  p->body = nullptr;
  job->length = p->length;
  memcpy(job->line, p->line, static_cast<size_t>(p->length) + 1);
  if (!answer_pool_run(answer_job_body, job)) {
    listener_note("Can not start thread!");
    net_close(&record->sock);
    collected_body_free(job->body);
    free(record);
    free(job);
    answer_slot_release();
  }
  forget(g, i);
}

// A body to collect for the service; nullptr without memory.
CollectedBody* new_body(uint32_t service, bool sealed_call) {
  CollectedBody* body = static_cast<CollectedBody*>(calloc(1, sizeof(CollectedBody)));
  if (!body) return nullptr;
  body->service = service;
  body->how = BODY_TIMED_OUT;
  body->sealed_call = sealed_call;
  return body;
}

// The body's deadline: its current line in time, and the whole of it.
void body_deadline(Pending* p) {
  const long long line_end = p->line_start_ms + p->line_ms;
  const long long total_end = p->body_start_ms + p->total_ms;
  p->deadline_ms = line_end < total_end ? line_end : total_end;
}

// The prompt is out: the body is collected from now on, within its limits.
void collect_body(Pending* p, bool from_copy) {
  p->stage = STAGE_BODY;
  p->tail = BodyTail();
  answer_body_limits(from_copy, &p->line_ms, &p->total_ms);
  p->body_start_ms = p->line_start_ms = sys_monotonic_ms();
  body_deadline(p);
}

// A call line that asks for a message or a popnote alone: the prompt goes
// out and the greeter collects the body, so that a caller who types slowly
// costs a socket and a buffer, not a thread.
void start_body(Greeter* g, int i, uint32_t service, bool from_copy) {
  Pending* p = &g->calls[i];
  CollectedBody* body = new_body(service, false);
  char* text = body ? static_cast<char*>(malloc(BODY_WIRE_MAX + 1)) : nullptr;
  if (!text) {
    free(body);
    hand_off(g, i);  // no memory to spare: its thread reads the body
    return;
  }
  if (!net_send_text(&p->sock, service == CF_POPNOTE ? LINE_SEND_POPNOTE : LINE_SEND_MESSAGE)) {
    free(text);
    free(body);
    forget(g, i);  // closed and counted off by the failed send
    return;
  }
  body->text = text;
  p->body = body;
  collect_body(p, from_copy);
}

// A sealed message or popnote call: the greeter waits for the offer (within
// the exchange's limit) before it answers and prompts.
void start_exchange(Greeter* g, int i, uint32_t service) {
  Pending* p = &g->calls[i];
  char greeting[GREETER_LINE_MAX + 1];
  // The greeting again, as its thread would make it for the exchange (the
  // call is counted, so it reads busy then too).
  answer_greeting(greeting, sizeof greeting);
  p->body = new_body(service, true);
  if (!p->body) {
    listener_note("Out of memory: a call was refused");
    hang_up(g, i);
    return;
  }
  p->exchange = static_cast<SealedCallee*>(malloc(sizeof(SealedCallee)));
  if (!p->exchange || !sealed_callee_start(p->exchange, greeting, p->line, p->length)) {
    hand_off(g, i);  // the exchange failed: its thread closes the call unserved
    return;
  }
  p->stage = STAGE_OFFER;
  p->deadline_ms = sys_monotonic_ms() + static_cast<long long>(sealed_call_offer_seconds) * 1000;
}

// The body ends (its terminator, the caller gone, or its time up): the call
// is complete.
void end_body(Greeter* g, int i, BodyEnd how) {
  Pending* p = &g->calls[i];
  body_collect_end(p->body, p->tail, how);
  hand_off(g, i);
}

// A piece of the body came (in its text when there was room): kept as far
// as it fits, its line times renewed. False when the body ended with it.
bool body_piece(Greeter* g, int i, const char* data, int n) {
  Pending* p = &g->calls[i];
  bool ended = false;
  const int taken = body_collect(p->body, &p->tail, data, n, &ended);
  if (memchr(data, '\n', static_cast<size_t>(taken))) {
    p->line_start_ms = sys_monotonic_ms();
    body_deadline(p);
  }
  if (!ended) return true;
  end_body(g, i, BODY_COMPLETE);
  return false;
}

// Takes what a caller sent of its body, keeping at most the capacity. What
// follows the terminator is read and dropped: nothing may follow it in a call
// that only leaves a message or a popnote. False when the entry is gone.
bool take_body(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  CollectedBody* body = p->body;
  char discard[4096];
  const bool room = body->length < BODY_WIRE_MAX;
  char* into = room ? body->text + body->length : discard;
  const int space = room ? BODY_WIRE_MAX - body->length : static_cast<int>(sizeof discard);
  const int got = sock_recv(p->sock, into, space);
  if (got < 0 && sock_last_error() == SOCK_EWOULDBLOCK) return true;
  if (got <= 0) {
    end_body(g, i, BODY_BROKEN);  // its thread keeps what came, marked
    return false;
  }
  return body_piece(g, i, into, got);
}

// A record failed its check: the call ends and nothing of it is kept.
void body_tampered(Greeter* g, int i) {
  g->calls[i].body->length = 0;
  end_body(g, i, BODY_BROKEN);
}

// Opens the sealed body's records in what came and collects their text.
// False when the entry is gone.
bool open_records(Greeter* g, int i, const uint8_t* data, int n) {
  while (n > 0) {
    int used = 0;
    int length = 0;
    const SealedStep step = sealed_session_open(g->calls[i].body->sealed, data, n, &used, g->sealed_text, &length);
    data += used;
    n -= used;
    if (step == SEALED_STEP_FAILED) {
      body_tampered(g, i);
      return false;
    }
    if (step == SEALED_STEP_DONE && !body_piece(g, i, reinterpret_cast<const char*>(g->sealed_text), length))
      return false;
  }
  return true;
}

// The offer is whole: the answer and the prompt (the first record) go out
// together, in one send that must go out at once, and the body is collected
// from then on. False when the entry is gone.
bool answer_offer(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  CollectedBody* body = p->body;
  body->sealed = sealed_session_new();
  body->text = body->sealed ? static_cast<char*>(malloc(BODY_WIRE_MAX + 1)) : nullptr;
  uint8_t hello[SEALED_HELLO_BYTES];
  const bool answered = body->text && sealed_callee_answer(p->exchange, body->sealed, hello);
  end_exchange(p);
  if (!answered) {
    sealed_session_free(body->sealed);
    body->sealed = nullptr;
    hand_off(g, i);  // the exchange failed: its thread closes the call unserved
    return false;
  }
  const char* prompt = body->service == CF_POPNOTE ? LINE_SEND_POPNOTE : LINE_SEND_MESSAGE;
  const int prompt_length = static_cast<int>(strlen(prompt));
  const int sealed = prompt_length + SEALED_OVERHEAD + SEALED_ANSWER_BYTES > SEALED_HELLO_BYTES
                         ? -1
                         : sealed_seal(&body->sealed->send, reinterpret_cast<const uint8_t*>(prompt), prompt_length,
                                       hello + SEALED_ANSWER_BYTES);
  const int size = SEALED_ANSWER_BYTES + sealed;
  if (sealed <= 0 || sock_send(p->sock, reinterpret_cast<const char*>(hello), size) != size) {
    hang_up(g, i);  // the caller has gone, or does not read
    return false;
  }
  bool from_copy = false;
  answer_body_service(p->line, &from_copy, nullptr);
  collect_body(p, from_copy);
  return true;
}

// Takes what a sealed caller sent: the rest of its offer, then its body's
// records, a bounded piece each round. False when the entry is gone.
bool take_sealed(Greeter* g, int i) {
  Pending* p = &g->calls[i];
  const int got = sock_recv(p->sock, reinterpret_cast<char*>(g->sealed_in), static_cast<int>(sizeof g->sealed_in));
  if (got < 0 && sock_last_error() == SOCK_EWOULDBLOCK) return true;
  if (got <= 0) {
    if (p->stage == STAGE_OFFER)
      hand_off(g, i);  // gone before its offer: its thread closes the call unserved
    else
      end_body(g, i, BODY_BROKEN);  // its thread keeps what was opened, marked
    return false;
  }
  int used = 0;
  if (p->stage == STAGE_OFFER) {
    const SealedStep step = sealed_callee_feed(p->exchange, g->sealed_in, got, &used);
    if (step == SEALED_STEP_MORE) return true;
    if (step == SEALED_STEP_FAILED) {
      hand_off(g, i);
      return false;
    }
    if (!answer_offer(g, i)) return false;
  }
  return open_records(g, i, g->sealed_in + used, got - used);
}

// The call line is complete: collect the body it asks for, or hand it on.
void line_complete(Greeter* g, int i) {
  bool from_copy = false;
  bool sealed = false;
  const uint32_t service = answer_body_service(g->calls[i].line, &from_copy, &sealed);
  if (service == 0)
    hand_off(g, i);
  else if (sealed)
    start_exchange(g, i, service);  // the offer follows the call line
  else
    start_body(g, i, service, from_copy);  // the body follows the prompt
  // What came along with the call line is seen by the next round's wait.
}

// Takes what a waiting caller sent, up to and including its line end (what
// follows stays in the socket for the answering thread). False when the
// entry is gone (handed on or hung up).
bool take_line(Greeter* g, int i) {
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
    line_complete(g, i);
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
  if (g->count < g->max_pending) return true;
  int oldest = -1;
  for (int i = 0; i < g->count; ++i)
    if (g->calls[i].stage == STAGE_LINE && g->calls[i].length == 0 &&
        (oldest < 0 || g->calls[i].deadline_ms < g->calls[oldest].deadline_ms))
      oldest = i;
  if (oldest < 0) return false;
  hang_up(g, oldest);
  return true;
}

bool is_loopback(const CallAddress* peer) {
  return reinterpret_cast<const uint8_t*>(&peer->address)[0] == 127;  // network order: 127.x.x.x
}

// One address may hold only its share of the table (this machine's own
// callers excepted: tests and local tools).
bool over_share(const Greeter* g, const CallAddress* peer) {
  if (is_loopback(peer)) return false;
  int held = 0;
  for (int i = 0; i < g->count; ++i)
    if (g->calls[i].peer.address == peer->address) ++held;
  return held >= g->share_max;
}

void greet(Greeter* g, int32_t c, const CallAddress* peer) {
  if (over_share(g, peer)) {
    listener_note("Too many calls from one address: a call was refused");
    sock_shutdown_close(c);
    return;
  }
  if (!make_room(g)) {
    listener_note("Too many callers waiting: a call was refused");
    sock_shutdown_close(c);
    return;
  }
  active_calls += 1;  // from here on net_close counts it off
  g->counts_changed = true;
  // Lingering off and non-blocking came from the listener.
  if (ClientNoDelay) sock_set_nodelay(c);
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
  p->stage = STAGE_LINE;
  p->body = nullptr;
  p->exchange = nullptr;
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
  // A thread may come free at any moment: calls waiting for one look often.
  long long wait = g->waiting_for_thread > 0 ? READY_SLICE_MS : slice_ms;
  for (int i = 0; i < g->count; ++i) {
    long long left = g->calls[i].deadline_ms - now;
    if (left < wait) wait = left;
  }
  return wait < 0 ? 0 : static_cast<int>(wait);
}

}  // namespace

Greeter* greeter_new(int32_t listener, int shares) {
  if (shares < 1) shares = 1;
  Greeter* g = new (std::nothrow) Greeter;
  if (!g) return nullptr;
  g->max_pending = GREETER_MAX_PENDING / shares;
  g->queue_max = GREETER_QUEUE_MAX / shares;
  g->share_max = GREETER_SHARE_MAX / shares;
  g->calls = static_cast<Pending*>(malloc(sizeof(Pending) * static_cast<size_t>(g->max_pending)));
  if (!g->calls) {
    delete g;
    return nullptr;
  }
  g->listener = listener;
  g->count = 0;
  g->waiting_for_thread = 0;
  g->next_order = 0;
  g->counts_changed = false;
  // Every connection accepted inherits these: no round trips per call.
  sock_set_linger_off(listener);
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

namespace {

// Calls waiting for a thread get one, the longest waiting first, while there
// are threads; those whose time is up are refused.
void serve_waiting(Greeter* g) {
  const long long now = sys_monotonic_ms();
  for (int i = g->count - 1; i >= 0; --i)
    if (g->calls[i].stage == STAGE_READY && now >= g->calls[i].deadline_ms) {
      listener_note("Too many calls at once: a call waited too long and was refused");
      hang_up(g, i);
    }
  while (g->waiting_for_thread > 0 && answer_threads_running() < ANSWER_THREADS_MAX) {
    int first = -1;
    for (int i = 0; i < g->count; ++i)
      if (g->calls[i].stage == STAGE_READY && (first < 0 || g->calls[i].ready_order < g->calls[first].ready_order))
        first = i;
    if (first < 0) return;
    const int before = g->waiting_for_thread;
    hand_off(g, first);
    if (g->waiting_for_thread >= before) return;  // no thread after all
  }
}

void take_input(Greeter* g, int i) {
  const Pending* p = &g->calls[i];
  if (p->stage == STAGE_OFFER || (p->stage == STAGE_BODY && p->body->sealed_call))
    take_sealed(g, i);
  else if (p->stage == STAGE_BODY)
    take_body(g, i);
  else
    take_line(g, i);
}

}  // namespace

void greeter_round(Greeter* g, int slice_ms) {
  // Calls waiting for a thread are complete: what they send next belongs to
  // their service, so they are not read here.
  int n = 0;
  g->socks[0] = g->listener;
  for (int i = 0; i < g->count; ++i) {
    if (g->calls[i].stage == STAGE_READY) continue;
    g->socks[n + 1] = g->calls[i].sock;
    g->index[n + 1] = i;
    ++n;
  }
  int r = sock_wait_many(g->socks, n + 1, g->ready, wait_slice(g, slice_ms, sys_monotonic_ms()));
  if (r < 0) {
    // Nothing here should fail; should it, do not spin on it.
    sock_wait_many(nullptr, 0, nullptr, 10);
    return;
  }
  // Entries move when one is dropped, so walk from the end: the entries
  // below the one dropped stay where they were.
  for (int k = n; k >= 1; --k)
    if (g->ready[k]) take_input(g, g->index[k]);
  const long long now = sys_monotonic_ms();
  for (int i = g->count - 1; i >= 0; --i) {
    if (now < g->calls[i].deadline_ms || g->calls[i].stage == STAGE_READY) continue;
    if (g->calls[i].stage == STAGE_BODY)
      end_body(g, i, BODY_TIMED_OUT);
    else
      hand_off(g, i);
  }
  serve_waiting(g);
  if (g->ready[0]) accept_burst(g);
  if (g->counts_changed) ui_notify_main();
  g->counts_changed = false;
}
