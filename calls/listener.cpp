// The call listener thread.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "calls/answer.h"
#include "calls/listener.h"
#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {

// The accept wait is sliced so that a stop request is seen soon.
constexpr int ACCEPT_SLICE_MS = 200;
// Room for a burst of callers: with a queue of 5, callers beyond it are
// dropped by the system and wait in vain for their greeting.
constexpr int LISTEN_BACKLOG = 256;

std::atomic<bool> running{false};
std::atomic<bool> stop_requested{false};
std::atomic<uint16_t> bound_port{0};

const char* const FATAL = "Vesk Server FATAL error";
const char* const WARNING = "Vesk server WARNING";

bool should_stop() { return shutting_down.load() != 0 || stop_requested.load(); }

int32_t open_listening_socket() {
  int32_t s = sock_stream();
  if (s == -1) {
    alertf(nullptr, 0, FATAL, "No Socket\n%s", net_error_text(sock_last_error()));
    return -1;
  }
  if (sock_set_reuseaddr(s) != 0) alertf(nullptr, 0, WARNING, "reuseaddr\n%s", net_error_text(sock_last_error()));
  if (sock_bind_any(s, listen_port) != 0) {
    alertf(nullptr, 0, FATAL, "Can not bind\n%s", net_error_text(sock_last_error()));
    sock_shutdown_close(s);
    return -1;
  }
  if (sock_listen(s, LISTEN_BACKLOG) != 0) {
    alertf(nullptr, 0, FATAL, "Can not listen\n%s", net_error_text(sock_last_error()));
    sock_shutdown_close(s);
    return -1;
  }
  return s;
}

void start_answering(int32_t c, const CallAddress* peer) {
  CallRecord* record = answer_record_new(c, peer);
  if (!record) {
    sock_shutdown_close(c);
    return;
  }
  try {
    std::thread(answer_call, record).detach();
  } catch (const std::system_error&) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, WARNING, "Can not start thread!");
    // Nobody answers this call: hang up rather than leave the caller waiting.
    sock_shutdown_close(c);
    free(record);
  }
}

}  // namespace

void call_listener() {
  int32_t s = open_listening_socket();
  if (s != -1) {
    bound_port = sock_local_port(s);
    while (!should_stop()) {
      int r = sock_wait_readable(s, ACCEPT_SLICE_MS);
      if (r <= 0 || should_stop()) continue;
      CallAddress peer;
      int32_t c = sock_accept(s, &peer);
      if (c == -1) continue;
      sock_set_linger_off(c);
      if (ClientNoDelay) sock_set_nodelay(c);
      start_answering(c, &peer);
    }
    bound_port = 0;
    sock_shutdown_close(s);
  }
  running = false;
}

int call_listener_start() {
  bool expected = false;
  if (!running.compare_exchange_strong(expected, true)) return -1;
  stop_requested = false;
  try {
    std::thread(call_listener).detach();
  } catch (const std::system_error& e) {
    running = false;
    alertf(nullptr, 0, nullptr, "Error %d creating thread\n", e.code().value());
    return -1;
  }
  return 0;
}

uint16_t call_listener_port() { return bound_port.load(); }

bool call_listener_running() { return running.load(); }

bool call_listener_stop(int timeout_ms) {
  stop_requested = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
