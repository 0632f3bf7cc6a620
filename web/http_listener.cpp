// The web listener and switching the server on and off.
#include "web/http_listener.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "calls/net.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"
#include "web/http.h"
#include "web/http_io.h"
#include "web/http_pool.h"
#include "web/http_reply.h"

std::atomic<int> http_state{0};

namespace {

// A stop closes the socket itself; the slice only bounds how long an ended
// listener thread lingers.
constexpr int ACCEPT_SLICE_MS = 250;
// Room for a burst of browsers: with a queue of 5 the system drops the rest.
constexpr int LISTEN_BACKLOG = 1024;
// A refusal is one short send on a fresh connection.
constexpr int REFUSAL_MS = 200;

const char* const FATAL = "Vesk HTTP Server FATAL error";

// Start, stop and each accept happen under this lock, so a stop never closes
// the socket between a listener's check and its accept.
std::mutex control;
std::atomic<unsigned> current{0};  // the listener that should run, 0 none
unsigned started = 0;              // the last listener number given out
int32_t listening = -1;            // the current listener's socket
int listening_setting = -1;        // HttpPort when the current listener started
std::atomic<uint16_t> bound_port{0};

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

void refuse(int32_t c, const char* status) {
  http_send_error(c, status, nullptr, true, http_now_ms() + REFUSAL_MS);
  sock_shutdown_close(c);
}

void hand_over(int32_t c, const CallAddress& peer) {
  HttpJob job;
  job.sock = c;
  job.addr = peer;
  job.time = static_cast<int32_t>(time(nullptr));
  switch (http_pool_submit(job)) {
    case HTTP_TAKEN:
      return;
    case HTTP_BUSY:
      refuse(c, HTTP_503);
      return;
    case HTTP_NO_THREAD:
      // Never a box here: this thread must go on accepting.
      log_write(1, "Vesk HTTP server WARNING: Can not start thread!");
      refuse(c, HTTP_503);
      return;
  }
}

bool keeps_running(unsigned generation) {
  return current.load() == generation && shutting_down.load() == 0 && (ServerHttp & 1);
}

// Accepts one waiting connection unless this listener was stopped meanwhile.
int32_t accept_one(unsigned generation, int32_t s, CallAddress* peer) {
  std::lock_guard<std::mutex> guard(control);
  if (current.load() != generation) return -1;
  return sock_accept(s, peer);
}

void serve(unsigned generation, int32_t s) {
  sock_set_nonblocking(s, true);
  while (keeps_running(generation)) {
    int r = sock_wait_readable(s, ACCEPT_SLICE_MS);
    if (r < 0) std::this_thread::sleep_for(std::chrono::milliseconds(ACCEPT_SLICE_MS));
    if (r != 1) continue;
    CallAddress peer;
    int32_t c = accept_one(generation, s, &peer);
    if (c == -1) continue;
    // Accepted sockets inherit the listener's non-blocking mode on Windows.
    sock_set_nonblocking(c, false);
    hand_over(c, peer);
  }
}

void listener_ended(unsigned generation) {
  std::lock_guard<std::mutex> guard(control);
  if (current.load() == generation) {
    current = 0;
    if (listening != -1) sock_shutdown_close(listening);
    listening = -1;
    listening_setting = -1;
    bound_port = 0;
    http_state = 0;
  } else if (current.load() == 0) {
    http_state = 0;  // the stop asked for has happened
  }
}

}  // namespace

void http_listener(unsigned generation) {
  int32_t s = open_listening_socket();
  if (s != -1) {
    bool mine;
    {
      std::lock_guard<std::mutex> guard(control);
      mine = current.load() == generation;
      if (mine) {
        listening = s;
        bound_port = sock_local_port(s);
        http_state = 1;
      }
    }
    if (mine)
      serve(generation, s);
    else
      sock_shutdown_close(s);
  }
  listener_ended(generation);
}

void http_stop() {
  std::lock_guard<std::mutex> guard(control);
  if (current.load() == 0) return;
  current = 0;
  if (listening != -1) sock_shutdown_close(listening);
  listening = -1;
  listening_setting = -1;
  bound_port = 0;
  http_state = 2;
}

uint16_t http_listener_port() { return bound_port.load(); }

int http_listener_start() {
  unsigned generation;
  {
    std::lock_guard<std::mutex> guard(control);
    if (current.load() != 0) return 0;  // one listener at a time
    generation = ++started;
    if (generation == 0) generation = ++started;
    current = generation;
    listening_setting = HttpPort;
  }
  try {
    std::thread(http_listener, generation).detach();
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> guard(control);
    if (current.load() == generation) current = 0;
    listening_setting = -1;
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
    same = was_on && current.load() != 0 && listening_setting == HttpPort;
  }
  if (same) return 0;
  http_stop();  // a listener on another port, or one that failed to start
  if (http_listener_start() != 0) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, FATAL, "Can not start thread!");
    return -1;
  }
  return 0;
}
