// The web listener and its request threads, and switching the server on and
// off.
//
// The request threads accept for themselves: each waits in accept on the
// listening socket and takes one look at what came, so a visitor whose head
// is there at once waits for no hand-over. Whatever has not come whole goes
// to the collector (web/http_collector.h), which the listener's own thread
// runs: it waits on all of them together and starts a thread for each head
// that comes whole, so slow clients cost sockets, not threads. A thread that
// takes the last waiting place starts another; at most HTTP_MAX_THREADS
// answer complete heads at once, and a head beyond them is refused (503) at
// once. Stopping wakes every waiting thread with a connection of its own and
// then closes the socket, so that no thread ever uses a closed socket.
#include "web/http_listener.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include "calls/net.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"
#include "platform/sys.h"
#include "platform/thread.h"
#include "web/http.h"
#include "web/http_collector.h"
#include "web/http_io.h"
#include "web/http_queue.h"
#include "web/http_reply.h"
#include "web/http_request.h"
#include "web/http_wake.h"

std::atomic<int> http_state{0};

namespace {

// Room for a burst of browsers: with a queue of 5 the system drops the rest.
constexpr int LISTEN_BACKLOG = 1024;
// Threads waiting in accept when the server starts.
constexpr int FIRST_THREADS = 8;
// More threads than this waiting in accept end after their request, once no
// connection has found every thread busy for SPARE_IDLE_MS: starting a
// thread is dear (its first window call opens a display connection under
// Wine), so a busy server keeps what it has.
constexpr int SPARE_THREADS = 16;
// Threads alive at most: every one busy with a complete head, and as many
// again that accept or were started for a head the collector saw come
// whole, so that somebody always accepts (and refuses, when all are busy).
constexpr int THREADS_MAX = 2 * HTTP_MAX_THREADS + 2;
constexpr long long SPARE_IDLE_MS = 30000;
// The collector's wait is sliced so that a stop is seen soon.
constexpr int COLLECT_SLICE_MS = 200;
// How long a stop waits for the waiting threads to take their wake-up calls.
constexpr int STOP_WAIT_MS = 2000;

const char* const FATAL = "Vesk HTTP Server FATAL error";
// The thread that opens the socket and starts the request threads is shallow.
constexpr size_t STARTER_STACK = 256 * 1024;

// One started listener: its socket and its threads. Freed by its last thread.
// The counters change on every request without the lock (a contended lock
// costs a round trip to the system each time); a thread counts itself as
// waiting before it looks whether its listener still serves, and a stop
// withdraws the listener before it counts the waiting threads, so that a
// stop never misses a thread that is about to accept.
struct Listener {
  unsigned generation;
  int32_t sock;
  uint16_t port;
  HttpCollector* collector;        // made before the request threads start, freed by the last thread
  HttpQueue* queue;                // complete heads waiting for a slot, likewise
  std::atomic<bool> collecting;    // the listener's thread runs the collector until a stop
  std::atomic<int> waiting;        // threads in accept
  std::atomic<int> threads;        // threads alive
  std::atomic<int> busy;           // threads answering a complete head
  std::atomic<long long> starved;  // when a connection last took the last waiting thread
  bool closing;                    // a stop is waking its threads: the stop frees it (under the lock)
};

// Starting, stopping and a thread's end are guarded by this lock (never
// destroyed: request threads may still use it while the program ends).
std::mutex& control = *new std::mutex;
std::atomic<Listener*> current{nullptr};  // the listener that serves, or none
unsigned started = 0;                     // the last listener number given out
int listening_setting = -1;               // HttpPort when the current listener started
int draining = 0;                         // stopped listeners whose threads have not all ended
std::atomic<uint16_t> bound_port{0};

void refresh_state() {
  Listener* l = current.load();
  if (l && l->sock != -1)
    http_state = 1;
  else
    http_state = draining > 0 ? 2 : 0;
}

int32_t open_listening_socket() {
  int32_t s = sock_stream();
  if (s == -1) {
    alertf(nullptr, 0, FATAL, "no socket\n%s", net_error_text(sock_last_error()));
    return -1;
  }
  // Connections this server closed linger in TIME_WAIT; switching the
  // server off and on again must still get the port.
  sock_set_reuseaddr(s);
  if (sock_bind_any(s, static_cast<uint16_t>(HttpPort)) != 0) {
    int error = sock_last_error();
    sock_shutdown_close(s);
    alertf(nullptr, 0, FATAL, "could not bind to a socket\nbecause\n%s", net_error_text(error));
    return -1;
  }
  if (sock_listen(s, LISTEN_BACKLOG) != 0) {
    int error = sock_last_error();
    sock_shutdown_close(s);
    alertf(nullptr, 0, FATAL, "could not listen to a socket\nbecause\n%s", net_error_text(error));
    return -1;
  }
  return s;
}

// The connection is done with: closed, or drained first by the collector
// when the client may still be sending.
void finish(Listener* l, int32_t sock, bool unread) {
  if (!unread) {
    sock_close(sock);  // the answer, then the end of the data
    return;
  }
  sock_shutdown_send(sock);
  http_collector_drain(l->collector, sock);
}

// Every request thread is busy with a complete head: the 503 goes out in one
// send that does not wait (a fresh connection has room for it), and nothing
// more is spent on the connection here.
void refuse(Listener* l, HttpArrival* a) {
  char text[1024];
  const bool with_body = http_method(a->data, nullptr) != HTTP_METHOD_HEAD;
  const size_t n = http_format_error(text, sizeof text, HTTP_503, http_error_text(HTTP_503, nullptr, nullptr, 0),
                                     nullptr, with_body, sys_now());
  sock_set_nonblocking(a->sock, true);
  if (n > 0) sock_send(a->sock, text, static_cast<int>(n));
  finish(l, a->sock, http_head_leaves_unread(a->state, a->data, a->length, a->scan.head_length));
}

void answer(Listener* l, HttpArrival* a, HttpScratch* scratch) {
  memset(&a->peer, 0, sizeof a->peer);
  if (LogLevel & (LOG_INCOMING | LOG_WWW)) sock_peer_address(a->sock, &a->peer);
  CallRecord record;
  call_record_answered(&record, a->sock, &a->peer, a->accepted);
  const bool unread = http_answer_head(&record, a->data, a->length, a->scan.head_length, a->state, scratch);
  finish(l, a->sock, unread);
}

// A request thread's buffers: the head it reads and what answering needs.
struct RequestBuffers {
  HttpScratch scratch;
  HttpArrival arrival;
};

void request_thread(void* arg);
void serve(Listener* l, RequestBuffers* buffers);

void free_parts(Listener* l) {
  http_collector_free(l->collector);
  http_queue_free(l->queue);
}

// Under the lock: a thread of `l` ends.
void thread_ends(Listener* l) {
  if (l->threads.fetch_sub(1) > 1) return;
  if (l != current.load() && !l->closing) {
    --draining;
    free_parts(l);
    delete l;
  }
  refresh_state();
}

// One more thread for `l` (a thread of it, or its starter under the lock,
// asks); false when none could be made.
bool add_thread(Listener* l) {
  l->threads.fetch_add(1);
  if (sys_thread_start(request_thread, l, HTTP_REQUEST_STACK)) return true;
  l->threads.fetch_sub(1);
  return false;
}

void end_thread(Listener* l) {
  std::lock_guard<std::mutex> guard(control);
  thread_ends(l);
}

// What a thread does with what accept gave it.
enum Turn { TURN_LOOK, TURN_END, TURN_AGAIN };

Turn after_accept(Listener* l, int32_t c) {
  l->waiting.fetch_sub(1);
  if (l != current.load()) return TURN_END;
  if (c == -1) return TURN_AGAIN;
  return TURN_LOOK;
}

// This thread is about to answer and nobody else accepts: another takes its
// place. (A connection handed to the collector costs no thread, so a crowd
// of slow clients makes none.) Never a box here: the others must go on.
void keep_one_accepting(Listener* l) {
  if (l->waiting.load() > 0) return;
  l->starved = sys_monotonic_ms();
  if (l->threads.load() < THREADS_MAX && !add_thread(l))
    log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
}

bool take_slot(Listener* l) {
  if (l->busy.fetch_add(1) < HTTP_MAX_THREADS) return true;
  l->busy.fetch_sub(1);
  return false;
}

// Answers the heads that wait for a thread while one is free. A thread that
// frees its slot looks at the queue after it, and one that queues a head
// looks at the slots after it, so that a head never waits with a slot free.
void answer_queued(Listener* l, HttpArrival* a, HttpScratch* scratch) {
  while (http_queue_count(l->queue) > 0 && take_slot(l)) {
    const bool got = http_queue_pop(l->queue, a);
    if (got) answer(l, a, scratch);
    l->busy.fetch_sub(1);
    if (!got) return;
  }
}

// A head that has come whole (or is refused): answered by the calling
// thread when a slot is free, else it waits for one, and only when the
// queue is full too is it refused, at once.
void take_head(Listener* l, HttpArrival* a, HttpScratch* scratch) {
  keep_one_accepting(l);
  if (take_slot(l)) {
    answer(l, a, scratch);
    l->busy.fetch_sub(1);
  } else if (!http_queue_push(l->queue, a)) {
    refuse(l, a);
  }
  answer_queued(l, a, scratch);
}

// One look at a new connection: its head is answered now when it is all
// there, else the collector waits for the rest.
void look_at(Listener* l, HttpArrival* a, HttpScratch* scratch) {
  a->accepted = static_cast<int32_t>(sys_now());
  a->deadline_ms = sys_monotonic_ms() + http_head_time_ms();
  if (!http_arrival_first_read(a)) {
    sock_shutdown_close(a->sock);  // gone before it asked anything
    return;
  }
  if (a->state != HTTP_HEAD_MORE) return take_head(l, a, scratch);
  if (!http_collector_hand(l->collector, a)) sock_shutdown_close(a->sock);
}

void serve(Listener* l, RequestBuffers* buffers) {
  HttpArrival* a = &buffers->arrival;
  for (;;) {
    l->waiting.fetch_add(1);
    if (l != current.load()) {
      l->waiting.fetch_sub(1);
      return end_thread(l);
    }
    int32_t c = sock_accept(l->sock, nullptr);  // the address is asked for only when the log wants it
    switch (after_accept(l, c)) {
      case TURN_END:
        if (c != -1) sock_shutdown_close(c);  // arrived after the stop: closed unanswered
        return end_thread(l);
      case TURN_AGAIN:
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a failed accept must not spin
        continue;
      case TURN_LOOK:
        a->sock = c;
        look_at(l, a, &buffers->scratch);
        break;
    }
    if (l->waiting.load() >= SPARE_THREADS && sys_monotonic_ms() - l->starved.load() >= SPARE_IDLE_MS)
      return end_thread(l);
  }
}

void request_thread(void* arg) {
  Listener* l = static_cast<Listener*>(arg);
  RequestBuffers* buffers = new (std::nothrow) RequestBuffers;
  if (buffers) {
    serve(l, buffers);
    delete buffers;
    return;
  }
  log_write(1, "Vesk HTTP server WARNING: no memory for a request thread");
  end_thread(l);
}

// A thread started for heads the collector saw come whole: it answers them
// and then joins the others in accepting.
struct LateHead {
  Listener* listener;
  bool has_head;  // else it only takes what waits in the queue
  RequestBuffers buffers;
};

void late_thread(void* arg) {
  LateHead* late = static_cast<LateHead*>(arg);
  Listener* l = late->listener;
  HttpArrival* a = &late->buffers.arrival;
  if (late->has_head) {
    answer(l, a, &late->buffers.scratch);
    l->busy.fetch_sub(1);
  }
  answer_queued(l, a, &late->buffers.scratch);
  serve(l, &late->buffers);
  delete late;
}

// False when no thread could be had.
bool start_late(Listener* l, const HttpArrival* a) {
  LateHead* late = new (std::nothrow) LateHead;
  if (!late) return false;
  late->listener = l;
  late->has_head = a != nullptr;
  if (a) late->buffers.arrival = *a;
  l->threads.fetch_add(1);
  if (sys_thread_start(late_thread, late, HTTP_REQUEST_STACK)) return true;
  l->threads.fetch_sub(1);
  delete late;
  log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
  return false;
}

// On the collector's thread: never a wait and never a box here.
void dispatch(void* context, HttpArrival* a) {
  Listener* l = static_cast<Listener*>(context);
  sock_set_nonblocking(a->sock, false);
  if (take_slot(l)) {
    if (start_late(l, a)) return;
    l->busy.fetch_sub(1);
  }
  if (!http_queue_push(l->queue, a)) {
    refuse(l, a);
    return;
  }
  // Every slot may have come free meanwhile: somebody must take it.
  if (l->busy.load() < HTTP_MAX_THREADS) start_late(l, nullptr);
}

// The listener's own thread, from the start of the request threads to the
// stop: the collector's rounds.
void collect(Listener* l) {
  while (l->collecting.load()) http_collector_round(l->collector, COLLECT_SLICE_MS);
  http_collector_close(l->collector);
  end_thread(l);
}

// Wakes the threads of a stopped listener that wait in accept, each with a
// connection of its own (they close it unanswered), then closes its socket.
void close_listener(std::unique_lock<std::mutex>& guard, Listener* l) {
  const long long deadline = sys_monotonic_ms() + STOP_WAIT_MS;
  while (l->waiting.load() > 0 && sys_monotonic_ms() < deadline) {
    const int waiting = l->waiting.load();
    guard.unlock();
    int32_t wake = sock_stream();
    CallAddress to;
    memset(&to, 0, sizeof to);
    to.family = 2;
    sock_parse_dotted("127.0.0.1", &to.address);
    to.port = static_cast<uint16_t>((l->port >> 8) | (l->port << 8));
    if (wake != -1) {
      sock_connect_start(wake, &to);
      sock_shutdown_close(wake);
    }
    for (int i = 0; i < 100; ++i) {
      guard.lock();
      const bool taken = l->waiting.load() < waiting;
      guard.unlock();
      if (taken) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    guard.lock();
  }
  sock_shutdown_close(l->sock);
  l->sock = -1;
}

void listener_body(void* generation) { http_listener(static_cast<unsigned>(reinterpret_cast<uintptr_t>(generation))); }

}  // namespace

void http_listener(unsigned generation) {
  int32_t s = open_listening_socket();
  std::unique_lock<std::mutex> guard(control);
  Listener* l = current.load();
  if (!l || l->generation != generation) {
    if (s != -1) sock_shutdown_close(s);
    return;
  }
  if (s == -1) {
    current = nullptr;
    delete l;
    listening_setting = -1;
    refresh_state();
    return;
  }
  l->sock = s;
  l->port = sock_local_port(s);
  int32_t wake = -1, signal = -1;
  if (http_wake_pair(s, l->port, &wake, &signal)) {
    l->collector = http_collector_new(wake, signal, dispatch, l);
    if (!l->collector) {
      sock_shutdown_close(wake);
      sock_shutdown_close(signal);
    }
  }
  l->queue = http_queue_new();
  if (l->collector && l->queue) {
    l->threads.fetch_add(1);  // this thread, which collects
    for (int i = 0; i < FIRST_THREADS; ++i)
      if (!add_thread(l)) break;
  }
  if (l->threads.load() < 2) {
    // Nobody would ever answer: give the port back at once.
    log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
    sock_shutdown_close(s);
    current = nullptr;
    free_parts(l);
    delete l;
    listening_setting = -1;
    bound_port = 0;
    refresh_state();
    return;
  }
  bound_port = l->port;
  l->collecting = true;
  refresh_state();
  guard.unlock();
  collect(l);
}

void http_stop() {
  std::unique_lock<std::mutex> guard(control);
  Listener* l = current;
  if (!l) return;
  current = nullptr;
  listening_setting = -1;
  bound_port = 0;
  if (l->sock == -1) {
    // Still opening its socket: http_listener sees it was stopped.
    delete l;
    refresh_state();
    return;
  }
  ++draining;
  l->closing = true;
  refresh_state();
  l->collecting = false;
  http_collector_wake(l->collector);
  close_listener(guard, l);
  l->closing = false;
  if (l->threads.load() == 0) {
    --draining;
    free_parts(l);
    delete l;
  }
  refresh_state();
}

uint16_t http_listener_port() { return bound_port.load(); }

int http_listener_start() {
  unsigned generation;
  {
    std::lock_guard<std::mutex> guard(control);
    if (current) return 0;  // one listener at a time
    Listener* l = new (std::nothrow) Listener;
    if (!l) return -1;
    l->sock = -1;
    l->port = 0;
    l->collector = nullptr;
    l->queue = nullptr;
    l->collecting = false;
    l->waiting = 0;
    l->threads = 0;
    l->busy = 0;
    l->starved = 0;
    l->closing = false;
    generation = ++started;
    l->generation = generation;
    current = l;
    listening_setting = HttpPort;
  }
  // The generation rides in the argument itself: nothing to hand over or free.
  void* arg = reinterpret_cast<void*>(static_cast<uintptr_t>(generation));
  if (!sys_thread_start(listener_body, arg, STARTER_STACK)) {
    std::lock_guard<std::mutex> guard(control);
    Listener* l = current.load();
    if (l && l->generation == generation) {
      current = nullptr;
      delete l;
      listening_setting = -1;
    }
    return -1;
  }
  return 0;
}

int http_apply_setting(int old_server_http) {
  const bool was_on = (old_server_http & 1) != 0;
  const bool is_on = (ServerHttp & 1) != 0;
  if (!is_on) {
    http_stop();
    return 0;
  }
  bool same;
  {
    std::lock_guard<std::mutex> guard(control);
    same = was_on && current && listening_setting == HttpPort;
  }
  if (same) return 0;
  http_stop();  // a listener on another port, or one that failed to start
  if (http_listener_start() != 0) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, FATAL, "Can not start thread!");
    return -1;
  }
  return 0;
}
