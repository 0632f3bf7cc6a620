#include "filexfer/xfer_io.h"

#include "calls/net.h"
#include "calls/sealed_call.h"
#include "core/ui_port.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int WAIT_SLICE_MS = 100;
constexpr long long REFRESH_PERIOD_MS = 100;  // ten looks a second: live enough, and cheap

thread_local long long last_refresh = 0;
thread_local unsigned refresh_calls = 0;
constexpr unsigned CLOCK_EVERY = 8;  // blocks between two looks at the clock

// Serves the window (at a bounded rate: a wait for the next block is short
// while data flows) and tells whether the wait may go on.
bool still_waiting(long long deadline) {
  const long long now = sys_monotonic_ms();
  if (now - last_refresh >= REFRESH_PERIOD_MS) {
    last_refresh = now;
    ui_pump();
  }
  return now < deadline;
}

bool would_block() { return sock_last_error() == SOCK_EWOULDBLOCK; }

}  // namespace

bool xfer_nonblocking(int32_t sock) { return sock != -1 && sock_set_nonblocking(sock, true) == 0; }

bool xfer_refresh_due() {
  if (++refresh_calls % CLOCK_EVERY != 0) return false;
  const long long now = sys_monotonic_ms();
  if (now - last_refresh < REFRESH_PERIOD_MS) return false;
  last_refresh = now;
  return true;
}

bool xfer_view_due() {
  const long long now = sys_monotonic_ms();
  if (now - last_refresh < REFRESH_PERIOD_MS) return false;
  last_refresh = now;
  return true;
}

int xfer_recv_data(int32_t* sock, char* buffer, int want, int timeout_seconds) {
  if (sealed_call_on(sock)) {
    const int n = sealed_call_read(sock, buffer, want, net_deadline(timeout_seconds), true);
    if (n > 0) return n;
    if (n == 0) sock_set_last_error(SOCK_ETIMEDOUT);
    net_close(sock);
    return -1;
  }
  long long deadline = 0;  // looked up only once there is something to wait for
  for (;;) {
    const int32_t s = *sock;  // a Cancel inside ui_pump closes it
    if (s == -1) {
      sock_set_last_error(SOCK_ENOTSOCK);
      return -1;
    }
    const int n = sock_recv(s, buffer, want);
    if (n > 0) return n;
    if (n == 0) {
      sock_set_last_error(SOCK_ESHUTDOWN);
      break;
    }
    if (!would_block()) break;
    if (deadline == 0) deadline = sys_monotonic_ms() + static_cast<long long>(timeout_seconds) * 1000;
    const int woke = sock_wait_readable_or_message(s, WAIT_SLICE_MS);
    if (woke < 0) break;
    if (woke == 2) ui_pump();  // the window asked: at once, not at the next slice
    if (!still_waiting(deadline)) {
      sock_set_last_error(SOCK_ETIMEDOUT);
      break;
    }
  }
  net_close(sock);
  return -1;
}

bool xfer_send_all(int32_t* sock, const char* data, int length, int timeout_seconds) {
  if (sealed_call_on(sock)) return sealed_call_write(sock, data, length, net_deadline(timeout_seconds), true);
  long long deadline = 0;
  while (length > 0) {
    const int32_t s = *sock;
    if (s == -1) {
      sock_set_last_error(SOCK_ENOTSOCK);
      return false;
    }
    const int n = sock_send(s, data, length);
    if (n > 0) {
      data += n;
      length -= n;
      continue;
    }
    if (n == 0 || !would_block()) break;
    if (deadline == 0) deadline = sys_monotonic_ms() + static_cast<long long>(timeout_seconds) * 1000;
    if (xfer_wait_writable(s, WAIT_SLICE_MS) < 0) break;
    if (!still_waiting(deadline)) {
      sock_set_last_error(SOCK_ETIMEDOUT);
      break;
    }
  }
  if (length == 0) return true;
  net_close(sock);
  return false;
}
