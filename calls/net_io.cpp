// Receiving, polling, sending and closing: the blocking helpers every call uses.
#include <cstring>

#include "calls/net.h"
#include "calls/sealed_call.h"
#include "core/ui_port.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int PUMP_SLICE_MS = 100;

// The socket is shared: the owner's windows may close it inside ui_pump, and
// another thread may hang it up while a helper waits on it, so every read of
// it is atomic, as net_close's exchange is.
int32_t load_sock(const int32_t* sock) { return __atomic_load_n(sock, __ATOMIC_ACQUIRE); }

thread_local bool wakes_on_messages = false;

}  // namespace

NetWakeOnMessages::NetWakeOnMessages() : was_waking(wakes_on_messages) { wakes_on_messages = true; }
NetWakeOnMessages::~NetWakeOnMessages() { wakes_on_messages = was_waking; }

long long net_deadline(int seconds) {
  return seconds > 0 ? sys_monotonic_ms() + static_cast<long long>(seconds) * 1000 : -1;
}

int net_wait_readable(int32_t* sock, bool pump, long long deadline_ms) {
  int message_wakes = 0;
  for (;;) {
    if (pump) ui_pump();
    long long left = -1;
    if (deadline_ms >= 0) {
      left = deadline_ms - sys_monotonic_ms();
      if (left <= 0) return 0;
    }
    int32_t s = load_sock(sock);
    if (s == -1 || net_hung_up(sock)) {
      sock_set_last_error(SOCK_ENOTSOCK);
      return -1;
    }
    int slice = pump ? PUMP_SLICE_MS : -1;
    if (left >= 0 && (slice < 0 || left < slice)) slice = static_cast<int>(left);
    // A message that pumping leaves queued (a quit request) would wake every
    // wait at once: after two wakes in a row the slice waits on the socket alone.
    if (pump && wakes_on_messages && message_wakes < 2) {
      const int r = sock_wait_readable_or_message(s, slice);
      message_wakes = r == 2 ? message_wakes + 1 : 0;
      if (r != 0 && r != 2) return r;
      continue;  // messages or the slice's end: served at the top
    }
    message_wakes = 0;
    int r = sock_wait_readable(s, slice);
    if (r != 0) return r;
  }
}

int net_recv(int32_t* sock, char* buffer, int capacity, int mode, int pump, int timeout_seconds) {
  return net_recv_ms(sock, buffer, capacity, mode, pump,
                     timeout_seconds > 0 ? static_cast<long long>(timeout_seconds) * 1000 : -1);
}

int net_recv_ms(int32_t* sock, char* buffer, int capacity, int mode, int pump, long long timeout_ms) {
  if (capacity <= 0) return 0;
  // A time limit that has already run out still ends the read, not waits for ever.
  const long long deadline = timeout_ms < 0 ? -1 : sys_monotonic_ms() + timeout_ms;
  memset(buffer, 0, static_cast<size_t>(capacity));
  if (load_sock(sock) == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    return -1;
  }
  const int want = (mode & NET_BULK) ? capacity : 1;
  if (sealed_call_on(sock)) {
    const int got = sealed_call_read(sock, buffer, want, deadline, pump != 0);
    if (got < 0) net_close(sock);
    return got;
  }
  const int r = net_wait_readable(sock, pump != 0, deadline);
  if (r == 0) return 0;
  if (r < 0) {
    net_close(sock);
    return -1;
  }
  const int n = sock_recv(load_sock(sock), buffer, want);
  if (n > 0) return n;
  // An orderly close sets no error of its own: say what happened, so that
  // callers never report an older error (such as a Cancel's) instead.
  if (n == 0) sock_set_last_error(SOCK_ESHUTDOWN);
  net_close(sock);
  return -1;
}

NetPoll net_poll(int32_t* sock) {
  const int32_t s = load_sock(sock);
  if (s == -1) return NET_POLL_GONE;
  int r = sock_wait_readable(s, 0);
  if (r < 0) {
    net_close(sock);
    return NET_POLL_GONE;
  }
  if (r == 0) return NET_POLL_NONE;
  char byte;
  if (sock_peek(s, &byte, 1) == 1) return NET_POLL_DATA;
  net_close(sock);
  return NET_POLL_GONE;
}

bool net_send_text(int32_t* sock, const char* text) {
  return net_send_bytes(sock, text ? text : "", text ? static_cast<int>(strlen(text)) : 0);
}

bool net_send_bytes(int32_t* sock, const char* data, int length) {
  if (sealed_call_on(sock)) return sealed_call_write(sock, data, length, net_deadline(SEALED_CALL_SEND_SECONDS), false);
  const int32_t s = load_sock(sock);
  if (s == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    return false;
  }
  int sent = sock_send(s, data, length);
  if (sent != length) {
    net_close(sock);
    return false;
  }
  return true;
}
