// The call listener thread.
#include "calls/listener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "calls/answer.h"
#include "calls/greeter.h"
#include "calls/listener_notes.h"
#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sock.h"
#include "platform/sys.h"
#include "platform/thread.h"

namespace {

// The accept wait is sliced so that a stop request is seen soon.
constexpr int ACCEPT_SLICE_MS = 200;
// Room for a burst of callers: with a queue of 5, callers beyond it are
// dropped by the system and wait in vain for their greeting.
constexpr int LISTEN_BACKLOG = 1024;

std::atomic<bool> running{false};
std::atomic<bool> stop_requested{false};
std::atomic<uint16_t> bound_port{0};
std::atomic<bool> failed{false};
std::atomic<int> shards_running{0};  // greeters on threads of their own

const char* const FATAL = "Vesk Server FATAL error";
// The listener thread itself needs little stack: the greeter's tables are on the heap.
constexpr size_t LISTENER_STACK = 256 * 1024;

bool should_stop() { return shutting_down.load() != 0 || stop_requested.load(); }

std::mutex hold_lock;
std::condition_variable hold_changed;
bool held = false;

void wait_while_held() {
  std::unique_lock<std::mutex> lock(hold_lock);
  while (held && !should_stop()) hold_changed.wait_for(lock, std::chrono::milliseconds(ACCEPT_SLICE_MS));
}

// The main window says so at once (caption and tray tip), before any report.
void not_listening() {
  failed = true;
  ui_notify_main();
}

// In plain words: which port, what is wrong with it, and how to go on.
void report_bind_failure(int error) {
  const unsigned port = listen_port;
  const unsigned other = port < 65535 ? port + 1 : port - 1;
  if (error == SOCK_EADDRINUSE || error == SOCK_EACCES)
    alertf(nullptr, 0, FATAL,
           "Can not bind\nPort %u is already in use by another program,\nor this user may not use it.\n\n"
           "This copy of Vesk is NOT accepting calls.\n\nTo run Vesk on another port, start it with /p,\n"
           "for example: vesk /p%u",
           port, other);
  else
    alertf(nullptr, 0, FATAL, "Can not bind\nPort %u\n%s\n\nThis copy of Vesk is NOT accepting calls.", port,
           net_error_text(error));
}

int32_t open_listening_socket() {
  int32_t s = sock_stream();
  if (s == -1) {
    const int error = sock_last_error();
    not_listening();
    alertf(nullptr, 0, FATAL, "No Socket\n%s", net_error_text(error));
    return -1;
  }
  // Not worth a box: without it a restart may have to wait for old connections.
  if (sock_set_reuseaddr(s) != 0) listener_note("reuseaddr failed");
  if (sock_bind_any(s, listen_port) != 0) {
    const int error = sock_last_error();
    sock_shutdown_close(s);
    not_listening();
    report_bind_failure(error);
    return -1;
  }
  if (sock_listen(s, LISTEN_BACKLOG) != 0) {
    const int error = sock_last_error();
    sock_shutdown_close(s);
    not_listening();
    alertf(nullptr, 0, FATAL, "Can not listen\n%s", net_error_text(error));
    return -1;
  }
  return s;
}

void run_greeter(Greeter* g) {
  while (!should_stop()) greeter_round(g, ACCEPT_SLICE_MS);
}

// The greeters after the first each get a thread; one that cannot start
// leaves its share unused.
void start_shards(Greeter* const* greeters) {
  for (int k = 1; k < GREETER_SHARDS; ++k) {
    shards_running += 1;
    auto shard = [](void* g) {
      run_greeter(static_cast<Greeter*>(g));
      shards_running -= 1;
    };
    if (!sys_thread_start(shard, greeters[k], LISTENER_STACK)) {
      shards_running -= 1;
      listener_note("Can not start thread!");
    }
  }
}

void wait_for_shards() {
  while (shards_running.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void call_listener() {
  int32_t s = open_listening_socket();
  if (s != -1) {
    wait_while_held();
    Greeter* greeters[GREETER_SHARDS] = {};
    bool made = true;
    for (int k = 0; k < GREETER_SHARDS; ++k) {
      greeters[k] = greeter_new(s, GREETER_SHARDS);
      made = made && greeters[k];
    }
    if (!made) alertf(nullptr, 0, FATAL, "No memory for the listener");
    bound_port = made ? sock_local_port(s) : 0;
    if (made) {
      start_shards(greeters);
      run_greeter(greeters[0]);
      wait_for_shards();
    }
    bound_port = 0;
    for (Greeter* g : greeters) greeter_free(g);
    sock_shutdown_close(s);
  }
  running = false;
}

int call_listener_start() {
  bool expected = false;
  if (!running.compare_exchange_strong(expected, true)) return -1;
  stop_requested = false;
  failed = false;
  if (!sys_thread_start([](void*) { call_listener(); }, nullptr, LISTENER_STACK)) {
    running = false;
    alertf(nullptr, 0, nullptr, "Error %d creating thread\n", 0);
    return -1;
  }
  return 0;
}

void call_listener_hold() {
  std::lock_guard<std::mutex> lock(hold_lock);
  held = true;
}

void call_listener_release() {
  {
    std::lock_guard<std::mutex> lock(hold_lock);
    held = false;
  }
  hold_changed.notify_all();
}

uint16_t call_listener_port() { return bound_port.load(); }

bool call_listener_failed() { return failed.load(); }

bool call_listener_running() { return running.load(); }

bool call_listener_stop(int timeout_ms) {
  stop_requested = true;
  const long long deadline = sys_monotonic_ms() + timeout_ms;
  while (running.load()) {
    if (sys_monotonic_ms() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
