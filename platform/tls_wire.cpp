// Bounded socket reads and whole sends for the TLS sessions.
#include "platform/tls_wire.h"

#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int PUMP_SLICE_MS = 100;

// Another thread may close the socket while a session waits on it, as with
// the network helpers: every read of it is atomic.
int32_t load_sock(const int32_t* sock) { return __atomic_load_n(sock, __ATOMIC_ACQUIRE); }

// 1 readable, 0 the deadline passed, -1 the wait failed or there is no socket.
int wait_readable(int32_t* sock, TlsPump pump, long long deadline) {
  for (;;) {
    if (pump) pump();
    long long left = -1;
    if (deadline >= 0) {
      left = deadline - sys_monotonic_ms();
      if (left <= 0) return 0;
    }
    const int32_t s = load_sock(sock);
    if (s == -1) return -1;
    int slice = pump ? PUMP_SLICE_MS : -1;
    if (left >= 0 && (slice < 0 || left < slice)) slice = static_cast<int>(left);
    const int r = sock_wait_readable(s, slice);
    if (r != 0) return r;
  }
}

}  // namespace

long long tls_deadline_after(long long timeout_ms) { return timeout_ms < 0 ? -1 : sys_monotonic_ms() + timeout_ms; }

TlsResult tls_read_some(int32_t* sock, TlsPump pump, long long deadline, char* buffer, int capacity, int* got) {
  *got = 0;
  if (capacity <= 0) return TLS_FAILED;
  const int r = wait_readable(sock, pump, deadline);
  if (r == 0) return TLS_TIMED_OUT;
  if (r < 0) return TLS_CLOSED;
  const int32_t s = load_sock(sock);
  const int n = s == -1 ? -1 : sock_recv(s, buffer, capacity);
  if (n <= 0) return TLS_CLOSED;
  *got = n;
  return TLS_OK;
}

TlsResult tls_send_all(int32_t* sock, const char* data, int length) {
  while (length > 0) {
    const int32_t s = load_sock(sock);
    const int n = s == -1 ? -1 : sock_send(s, data, length);
    if (n <= 0) {
      const int e = sock_last_error();
      return e == SOCK_EWOULDBLOCK || e == SOCK_ETIMEDOUT ? TLS_TIMED_OUT : TLS_CLOSED;
    }
    data += n;
    length -= n;
  }
  return TLS_OK;
}

void tls_limit_sends(int32_t* sock, long long timeout_ms) {
  const int32_t s = load_sock(sock);
  if (s == -1 || timeout_ms < 1) return;
  sock_set_send_timeout(s, timeout_ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(timeout_ms));
}
