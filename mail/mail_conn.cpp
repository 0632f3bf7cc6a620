#include "mail/mail_conn.h"

#include <cstring>
#include <thread>

#include "calls/net.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int SEND_RETRY_MS = 10;

// Moves the unread bytes to the front when the free room at the end is gone.
void make_room(MailConn* conn) {
  if (conn->start == conn->end) {
    conn->start = conn->end = 0;
  } else if (conn->end == MAIL_CONN_BUFFER && conn->start > 0) {
    memmove(conn->data, conn->data + conn->start, static_cast<size_t>(conn->end - conn->start));
    conn->end -= conn->start;
    conn->start = 0;
  }
}

}  // namespace

void mail_conn_init(MailConn* conn, int32_t* sock, int timeout_seconds, int pump) {
  conn->sock = sock;
  conn->timeout_seconds = timeout_seconds > 0 ? timeout_seconds : MAIL_DEFAULT_TIMEOUT;
  conn->pump = pump;
  conn->trace_smtp = false;
  conn->stalled = false;
  conn->cancelled = false;
  conn->start = conn->end = 0;
  if (*sock != -1) sock_set_nonblocking(*sock, true);
}

long long mail_deadline(int seconds) { return sys_monotonic_ms() + static_cast<long long>(seconds) * 1000; }

int mail_seconds_left(long long deadline) {
  const long long left = deadline - sys_monotonic_ms();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999) / 1000);
}

int mail_conn_fill(MailConn* conn, int seconds) {
  make_room(conn);
  const int room = MAIL_CONN_BUFFER - conn->end;
  if (room <= 0) return -1;  // cannot happen: callers consume before they fill
  if (seconds <= 0) {
    conn->stalled = true;
    return 0;
  }
  const int got = net_recv(conn->sock, conn->data + conn->end, room, NET_BULK, conn->pump, seconds);
  if (got < 0) {
    if (sock_last_error() == SOCK_ENOTSOCK) conn->cancelled = true;
    return -1;
  }
  if (got == 0) {
    conn->stalled = true;
    return 0;
  }
  if (conn->trace_smtp) log_write(0, "SMTP RECV: %.*s", got, conn->data + conn->end);
  conn->end += got;
  return got;
}

int mail_conn_line(MailConn* conn, char* out, int capacity) {
  const long long deadline = mail_deadline(conn->timeout_seconds);
  int kept = 0;
  bool any = false;
  conn->stalled = false;
  for (;;) {
    const char* from = conn->data + conn->start;
    const int available = conn->end - conn->start;
    const char* lf = static_cast<const char*>(memchr(from, '\n', static_cast<size_t>(available)));
    const int take = lf ? static_cast<int>(lf - from) + 1 : available;
    const int fits = take < capacity - 1 - kept ? take : capacity - 1 - kept;
    if (fits > 0) {
      memcpy(out + kept, from, static_cast<size_t>(fits));
      kept += fits;
    }
    any = any || take > 0;
    conn->start += take;
    if (lf) {
      out[kept] = '\0';
      return kept;
    }
    const int got = mail_conn_fill(conn, mail_seconds_left(deadline));
    if (got == 0) {
      out[0] = '\0';
      return 0;
    }
    if (got < 0) {
      // What came before the close is the last line; the next read reports it.
      out[kept] = '\0';
      if (any && kept > 0) return kept;
      return -1;
    }
  }
}

bool mail_conn_send(MailConn* conn, const char* data, int length) {
  // A server that stops reading must not hold the dialog for ever: the
  // socket does not block, and a full send waits in slices, pumping, up to
  // the time limit.
  const long long deadline = mail_deadline(conn->timeout_seconds);
  int done = 0;
  while (done < length) {
    const int32_t s = *conn->sock;
    if (s == -1) {
      sock_set_last_error(SOCK_ENOTSOCK);
      conn->cancelled = true;
      return false;
    }
    const int sent = sock_send(s, data + done, length - done);
    if (sent > 0) {
      done += sent;
      continue;
    }
    if (sent < 0 && sock_last_error() == SOCK_EWOULDBLOCK && mail_seconds_left(deadline) > 0) {
      if (conn->pump) ui_pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(SEND_RETRY_MS));
      continue;
    }
    if (sent < 0 && sock_last_error() == SOCK_EWOULDBLOCK) conn->stalled = true;
    net_close(conn->sock);
    return false;
  }
  return true;
}
