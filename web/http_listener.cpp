// The web listener and its request threads, and switching the server on and
// off.
//
// The request threads accept for themselves: each waits in accept on the
// listening socket and answers what it got, so no connection waits for a
// hand-over. A thread that takes the last waiting place starts another, up
// to HTTP_MAX_THREADS answering at once plus one that only refuses (503)
// while all the others are busy. Stopping wakes every waiting thread with a
// connection of its own and then closes the socket, so that no thread ever
// uses a closed socket.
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
#include "web/http_io.h"
#include "web/http_reply.h"
#include "web/http_request.h"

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
constexpr long long SPARE_IDLE_MS = 30000;
// A connection that finds every thread busy waits this long for one to come
// free before it is refused.
constexpr int BUSY_GRACE_MS = 1000;
// A refusal is one short send on a fresh connection.
constexpr int REFUSAL_MS = 200;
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
  std::atomic<int> waiting;        // threads in accept
  std::atomic<int> threads;        // threads alive
  std::atomic<int> busy;           // threads answering a request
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

void refuse(int32_t c) {
  http_send_error(c, HTTP_503, nullptr, true, sys_monotonic_ms() + REFUSAL_MS);
  http_finish(c);
}

void answer(int32_t c, const CallAddress& peer, HttpScratch* scratch) {
  CallRecord record;
  call_record_answered(&record, c, &peer, static_cast<int32_t>(sys_now()));
  http_request_with(&record, scratch);
}

void request_thread(void* arg);

// Every thread was busy when `c` came: wait a little for one to come free
// (a burst passes), else refuse. True when the caller answers it after all.
bool wait_for_room(Listener* l, int32_t c) {
  const long long deadline = sys_monotonic_ms() + BUSY_GRACE_MS;
  while (sys_monotonic_ms() < deadline && l == current.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (l->busy.fetch_add(1) < HTTP_MAX_THREADS) return true;
    l->busy.fetch_sub(1);
  }
  refuse(c);
  return false;
}

// Under the lock: a thread of `l` ends.
void thread_ends(Listener* l) {
  if (l->threads.fetch_sub(1) > 1) return;
  if (l != current.load() && !l->closing) {
    --draining;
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
enum Turn { TURN_ANSWER, TURN_REFUSE, TURN_END, TURN_AGAIN };

Turn after_accept(Listener* l, int32_t c) {
  const int still_waiting = l->waiting.fetch_sub(1) - 1;
  if (l != current.load()) return TURN_END;
  if (c == -1) return TURN_AGAIN;
  // The last one waiting took this: another takes its place. Never a box
  // here: the others must go on accepting.
  if (still_waiting == 0) {
    l->starved = sys_monotonic_ms();
    if (l->threads.load() <= HTTP_MAX_THREADS && !add_thread(l))
      log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
  }
  if (l->busy.fetch_add(1) < HTTP_MAX_THREADS) return TURN_ANSWER;
  l->busy.fetch_sub(1);
  return TURN_REFUSE;
}

void serve(Listener* l, HttpScratch* scratch) {
  for (;;) {
    l->waiting.fetch_add(1);
    if (l != current.load()) {
      l->waiting.fetch_sub(1);
      return end_thread(l);
    }
    CallAddress peer;
    int32_t c = sock_accept(l->sock, &peer);
    switch (after_accept(l, c)) {
      case TURN_END:
        if (c != -1) sock_shutdown_close(c);  // arrived after the stop: closed unanswered
        return end_thread(l);
      case TURN_AGAIN:
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a failed accept must not spin
        continue;
      case TURN_REFUSE:
        if (!wait_for_room(l, c)) continue;
        answer(c, peer, scratch);
        break;
      case TURN_ANSWER:
        answer(c, peer, scratch);
        break;
    }
    l->busy.fetch_sub(1);
    if (l->waiting.load() >= SPARE_THREADS && sys_monotonic_ms() - l->starved.load() >= SPARE_IDLE_MS)
      return end_thread(l);
  }
}

void request_thread(void* arg) {
  Listener* l = static_cast<Listener*>(arg);
  HttpScratch* scratch = new (std::nothrow) HttpScratch;
  if (scratch) {
    serve(l, scratch);
    delete scratch;
    return;
  }
  log_write(1, "Vesk HTTP server WARNING: no memory for a request thread");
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
  std::lock_guard<std::mutex> guard(control);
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
  bound_port = l->port;
  for (int i = 0; i < FIRST_THREADS; ++i)
    if (!add_thread(l)) break;
  if (l->threads.load() == 0) {
    // Nobody would ever answer: give the port back at once.
    log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
    sock_shutdown_close(s);
    current = nullptr;
    delete l;
    listening_setting = -1;
    bound_port = 0;
  }
  refresh_state();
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
  close_listener(guard, l);
  l->closing = false;
  if (l->threads.load() == 0) {
    --draining;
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
