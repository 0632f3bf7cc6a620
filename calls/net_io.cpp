// Receiving, polling, sending and closing: the blocking helpers every call uses.
#include <chrono>
#include <cstring>

#include "calls/net.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {

constexpr int PUMP_SLICE_MS = 100;

// The socket is shared: the owner's windows may close it inside ui_pump, and
// another thread may hang it up while a helper waits on it, so every read of
// it is atomic, as net_close's exchange is.
int32_t load_sock(const int32_t* sock) { return __atomic_load_n(sock, __ATOMIC_ACQUIRE); }

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the socket to become readable within the overall time-out:
// 1 readable, 0 the time-out passed, -1 the wait failed (a socket closed or
// hung up under it by a cancel reports "not a socket").
int wait_for_data(int32_t* sock, bool pump, long long limit_ms, long long start) {
  for (;;) {
    if (pump) ui_pump();
    long long left = -1;
    if (limit_ms >= 0) {
      left = limit_ms - (now_ms() - start);
      if (left <= 0) return 0;
    }
    int32_t s = load_sock(sock);
    if (s == -1 || net_hung_up(sock)) {
      sock_set_last_error(SOCK_ENOTSOCK);
      return -1;
    }
    int slice = pump ? PUMP_SLICE_MS : -1;
    if (left >= 0 && (slice < 0 || left < slice)) slice = static_cast<int>(left);
    int r = sock_wait_readable(s, slice);
    if (r != 0) return r;
  }
}

}  // namespace

int net_recv(int32_t* sock, char* buffer, int capacity, int mode, int pump, int timeout_seconds) {
  return net_recv_ms(sock, buffer, capacity, mode, pump,
                     timeout_seconds > 0 ? static_cast<long long>(timeout_seconds) * 1000 : -1);
}

int net_recv_ms(int32_t* sock, char* buffer, int capacity, int mode, int pump, long long timeout_ms) {
  if (capacity <= 0) return 0;
  // A time limit that has already run out still ends the read, not waits for ever.
  const long long limit_ms = timeout_ms < 0 ? -1 : timeout_ms;
  memset(buffer, 0, static_cast<size_t>(capacity));
  if (load_sock(sock) == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    return -1;
  }
  const bool bulk = (mode & NET_BULK) != 0;
  const bool line = (mode & NET_LINE) != 0;
  const bool strip = line && (mode & NET_STRIP) != 0;
  const long long start = now_ms();
  int count = 0;
  uint32_t waiting = 0;  // bytes known to be in the socket already

  for (;;) {
    if (waiting == 0) {
      int r = wait_for_data(sock, pump != 0, limit_ms, start);
      if (r == 0) return count;
      if (r < 0) {
        net_close(sock);
        return count > 0 ? count : -1;
      }
    }
    const int32_t s = load_sock(sock);
    const int room = capacity - count;
    int n = sock_recv(s, buffer + count, bulk ? room : 1);
    bool failed = n < 0;
    if (n > 0) {
      if (waiting == 0) {
        if (sock_pending(s, &waiting) != 0) failed = true;
      } else {
        waiting = waiting > static_cast<uint32_t>(n) ? waiting - static_cast<uint32_t>(n) : 0;
      }
    }
    if (failed) {
      net_close(sock);
      return count > 0 ? count : -1;
    }
    if (n == 0) {
      // The peer closed: what came so far is the answer; the next call reports the close.
      if (count > 0) return count;
      // An orderly close sets no error of its own: say what happened, so that
      // callers never report an older error (such as a Cancel's) instead.
      sock_set_last_error(SOCK_ESHUTDOWN);
      net_close(sock);
      return -1;
    }
    count += n;
    if (!line) return count;
    if (buffer[count - 1] != '\n') {
      if (count >= capacity) {
        // A line longer than the buffer is of no use to anybody: drop it.
        memset(buffer, 0, static_cast<size_t>(capacity));
        count = 0;
      }
      continue;
    }
    if (strip) {
      --count;
      if (count > 0 && buffer[count - 1] == '\r') --count;
      buffer[count] = '\0';
    }
    return count;
  }
}

int net_poll(int32_t* sock) {
  const int32_t s = load_sock(sock);
  if (s == -1) return -1;
  int r = sock_wait_readable(s, 0);
  if (r < 0) {
    net_close(sock);
    return -1;
  }
  if (r == 0) return 0;
  char byte;
  if (sock_peek(s, &byte, 1) == 1) return 1;
  net_close(sock);
  return -1;
}

int net_send_text(int32_t* sock, const char* text) {
  const int32_t s = load_sock(sock);
  const int length = text ? static_cast<int>(strlen(text)) : 0;
  if (s == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    return 0;
  }
  int sent = sock_send(s, text ? text : "", length);
  if (sent != length) {
    net_close(sock);
    return 0;
  }
  return 1;
}
