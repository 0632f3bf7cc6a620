/*
 * Carries mail traffic over one socket, in the clear or through TLS, behind the same fill, line
 * and send calls. A connection starts plain with mail_conn_init; mail_conn_secure sets conn->tls,
 * and from then on reads and sends take the TLS path until mail_conn_end. Both read paths fill the
 * same NetReader, from which mail_conn_line cuts lines. Failures are told apart by two flags:
 * stalled for a time limit that ran out, cancelled for a socket found already closed.
 */
#include "mail/mail_conn.h"

#include <cstdio>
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

// The socket is held by pointer, so a -1 stored there by other code is noticed by later calls. A
// timeout of zero or less falls back to MAIL_DEFAULT_TIMEOUT.
void mail_conn_init(MailConn* conn, int32_t* sock, int timeout_seconds, int pump) {
  conn->sock = sock;
  conn->timeout_seconds = timeout_seconds > 0 ? timeout_seconds : MAIL_DEFAULT_TIMEOUT;
  conn->pump = pump;
  conn->trace_smtp = false;
  conn->stalled = false;
  conn->cancelled = false;
  conn->tls = nullptr;
  memset(&conn->tls_info, 0, sizeof conn->tls_info);
  net_reader_init(&conn->reader, sock, true);
  if (*sock != -1) sock_set_nonblocking(*sock, true);
}

long long mail_deadline(int seconds) { return sys_monotonic_ms() + static_cast<long long>(seconds) * 1000; }

// Rounds up, since mail_conn_fill takes 0 seconds as a stall: 1 ms left gives 1, 1001 ms gives 2,
// and only a passed deadline gives 0.
int mail_seconds_left(long long deadline) {
  const long long left = deadline - sys_monotonic_ms();
  if (left <= 0) return 0;
  return static_cast<int>((left + 999) / 1000);
}

namespace {

void pump() { ui_pump(); }

// The decrypted bytes go into the reader's buffer, where the plain ones would.
int tls_fill(MailConn* conn, int seconds) {
  NetReader* reader = &conn->reader;
  if (reader->ended) return -1;
  // Unread bytes move to the front so that the free space is one block at the end: with start 100
  // and end 300, 200 bytes move and end becomes 200.
  if (reader->start > 0) {
    memmove(reader->data, reader->data + reader->start, static_cast<size_t>(reader->end - reader->start));
    reader->end -= reader->start;
    reader->start = 0;
  }
  const int room = NET_READER_SIZE - reader->end;
  if (room <= 0) return 0;
  int got = 0;
  const TlsResult r =
      tls_recv(conn->tls, reader->data + reader->end, room, &got, static_cast<long long>(seconds) * 1000);
  if (r == TLS_OK) {
    reader->end += got;
    return got;
  }
  if (r == TLS_TIMED_OUT) return 0;
  // A socket already at -1 was closed elsewhere; this error code is what makes mail_conn_fill set
  // cancelled.
  if (*conn->sock == -1) sock_set_last_error(SOCK_ENOTSOCK);
  reader->ended = true;
  net_close(conn->sock);
  return -1;
}

}  // namespace

int mail_conn_fill(MailConn* conn, int seconds) {
  if (seconds <= 0) {
    conn->stalled = true;
    return 0;
  }
  // Remembers how much was waiting, so the trace shows just the new bytes: with 5 waiting and 20
  // read, it prints 20 from offset 5.
  int before = 0;
  net_reader_buffered(&conn->reader, &before);
  const int got =
      conn->tls ? tls_fill(conn, seconds) : net_reader_fill(&conn->reader, net_deadline(seconds), conn->pump != 0);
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

// Returns the length kept, without the line end. An empty line and a timeout both return 0;
// stalled, cleared on entry, tells them apart.
int mail_conn_line(MailConn* conn, char* out, int capacity) {
  // The reader's own line splitting over mail_conn_fill, so that a line reads
  // the same in the clear and over TLS.
  conn->stalled = false;
  const long long deadline = mail_deadline(conn->timeout_seconds);
  int kept = 0;
  bool after_cr = false;
  for (;;) {
    int available = 0;
    const char* from = net_reader_buffered(&conn->reader, &available);
    if (available > 0) {
      bool ended = false;
      const int take = net_line_split(NET_END_LF, &after_cr, from, available, &ended);
      // With capacity 10 and 6 bytes kept, a take of 8 copies 3, leaving one byte for the
      // terminator; all 8 are still consumed.
      const int fits = take < capacity - 1 - kept ? take : capacity - 1 - kept;  // the rest of a long line is skipped
      memcpy(out + kept, from, static_cast<size_t>(fits));
      kept += fits;
      net_reader_consume(&conn->reader, take);
      if (ended) break;
      continue;
    }
    const int got = mail_conn_fill(conn, mail_seconds_left(deadline));
    if (got > 0) continue;
    if (got < 0 && kept > 0) break;  // the last line; the next read reports the end
    out[0] = '\0';
    return got;
  }
  out[kept] = '\0';
  return kept;
}

namespace {

bool tls_send_text(MailConn* conn, const char* data, int length) {
  const TlsResult r = tls_send(conn->tls, data, length, static_cast<long long>(conn->timeout_seconds) * 1000);
  if (r == TLS_OK) return true;
  if (r == TLS_TIMED_OUT) conn->stalled = true;
  // Checked before the net_close below, so that this function's own close is not taken for a
  // cancel.
  if (*conn->sock == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    conn->cancelled = true;
  }
  net_close(conn->sock);
  return false;
}

}  // namespace

bool mail_conn_secure(MailConn* conn, const char* server_name, const char* pin, char* why, int why_capacity) {
  // Bytes still waiting here arrived in the clear; kept, they would later be read as if they had
  // come through TLS.
  int waiting = 0;
  net_reader_buffered(&conn->reader, &waiting);
  if (waiting > 0) {
    snprintf(why, static_cast<size_t>(why_capacity), "%s sent more than its answer before the secure connection.",
             server_name);
    net_close(conn->sock);
    return false;
  }
  // The session's sends wait by the socket's own time limit.
  if (*conn->sock != -1) sock_set_nonblocking(*conn->sock, false);
  TlsOptions options;
  options.pin = pin;
  options.timeout_ms = static_cast<long long>(conn->timeout_seconds) * 1000;
  options.pump = conn->pump ? pump : nullptr;
  const TlsResult r = tls_start(conn->sock, server_name, options, &conn->tls, &conn->tls_info, why, why_capacity);
  if (r == TLS_OK) return true;
  if (*conn->sock == -1) conn->cancelled = true;
  net_close(conn->sock);
  return false;
}

void mail_conn_end(MailConn* conn) {
  if (!conn->tls) return;
  tls_close(conn->tls);
  // With the pointer cleared, a second call does nothing.
  conn->tls = nullptr;
}

bool mail_conn_send(MailConn* conn, const char* data, int length) {
  if (conn->tls) return tls_send_text(conn, data, length);
  // A server that stops reading must not hold the dialog for ever: the
  // socket does not block, and a full send waits in slices, pumping, up to
  // the time limit.
  const long long deadline = mail_deadline(conn->timeout_seconds);
  int done = 0;
  while (done < length) {
    // Read anew each round, because the pumping and sleeping below give other code time to close
    // the socket.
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
    // The deadline is set once for the whole text, so partial progress does not extend it.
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
