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

}  // namespace

void mail_conn_init(MailConn* conn, int32_t* sock, int timeout_seconds, int pump) {
  conn->sock = sock;
  conn->timeout_seconds = timeout_seconds > 0 ? timeout_seconds : MAIL_DEFAULT_TIMEOUT;
  conn->pump = pump;
  conn->trace_smtp = false;
  conn->stalled = false;
  conn->cancelled = false;
  net_reader_init(&conn->reader, sock, true);
  if (*sock != -1) sock_set_nonblocking(*sock, true);
}

long long mail_deadline(int seconds) { return sys_monotonic_ms() + static_cast<long long>(seconds) * 1000; }

int mail_seconds_left(long long deadline) {
  const long long left = deadline - sys_monotonic_ms();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999) / 1000);
}

int mail_conn_fill(MailConn* conn, int seconds) {
  if (seconds <= 0) {
    conn->stalled = true;
    return 0;
  }
  int before = 0;
  net_reader_buffered(&conn->reader, &before);
  const int got = net_reader_fill(&conn->reader, net_deadline(seconds), conn->pump != 0);
  if (got < 0) {
    if (sock_last_error() == SOCK_ENOTSOCK) conn->cancelled = true;
    return -1;
  }
  if (got == 0) {
    conn->stalled = true;
    return 0;
  }
  if (conn->trace_smtp) {
    int length = 0;
    const char* data = net_reader_buffered(&conn->reader, &length);
    log_write(0, "SMTP RECV: %.*s", got, data + before);
  }
  return got;
}

int mail_conn_line(MailConn* conn, char* out, int capacity) {
  static const NetLineRule MAIL_LINE = {NET_END_LF, NET_LONG_CUT, false};
  conn->stalled = false;
  int length = 0;
  switch (net_reader_line(&conn->reader, MAIL_LINE, out, capacity, &length, mail_deadline(conn->timeout_seconds),
                          conn->pump != 0)) {
    case NET_LINE_OK:
    case NET_LINE_LAST:
      return length;
    case NET_LINE_TIMEOUT:
      conn->stalled = true;
      out[0] = '\0';
      return 0;
    default:
      if (sock_last_error() == SOCK_ENOTSOCK) conn->cancelled = true;
      out[0] = '\0';
      return -1;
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
