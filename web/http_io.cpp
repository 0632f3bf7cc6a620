// Bounded reading and sending for the web server.
#include "web/http_io.h"

#include <cstring>

#include "platform/sock.h"
#include "platform/sys.h"
#include "web/http_parse.h"

namespace {

// After the answer, the client gets this long to close its side; what it
// still sends meanwhile is read and dropped so that closing does not reset
// the connection under the answer.
constexpr int DRAIN_MS = 2000;
constexpr int DRAIN_BYTES = 64 * 1024;

int left_ms(long long deadline_ms) {
  long long left = deadline_ms - sys_monotonic_ms();
  if (left <= 0) return 0;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

}  // namespace

bool http_send_all(int32_t sock, const char* data, size_t length, long long deadline_ms) {
  while (length > 0) {
    int left = left_ms(deadline_ms);
    if (left == 0 || sock_set_send_timeout(sock, left) != 0) return false;
    int piece = length > 0x10000 ? 0x10000 : static_cast<int>(length);
    int sent = sock_send(sock, data, piece);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

bool http_send_first(int32_t sock, const char* data, size_t length, long long deadline_ms) {
  if (length > HTTP_SEND_AT_ONCE) return http_send_all(sock, data, length, deadline_ms);
  const int sent = sock_send(sock, data, static_cast<int>(length));
  if (sent <= 0) return false;
  return http_send_all(sock, data + sent, length - static_cast<size_t>(sent), deadline_ms);
}

HttpReadResult http_read_request(NetReader* reader, char* buffer, size_t capacity, size_t* length,
                                 long long deadline_ms) {
  static const NetLineRule HEAD_LINE = {NET_END_LF, NET_LONG_REFUSE, false};
  size_t count = 0;
  buffer[0] = '\0';
  *length = 0;
  for (;;) {
    const bool first = count == 0;
    char* line = buffer + count;
    int got = 0;
    const NetLineResult r =
        net_reader_line(reader, HEAD_LINE, line, static_cast<int>(capacity - count), &got, deadline_ms, false);
    count += static_cast<size_t>(got);
    *length = count;
    switch (r) {
      case NET_LINE_OK:
        if (first && !http_request_line_ok(buffer)) return HTTP_READ_BAD_LINE;
        if (!first && (strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0)) return HTTP_READ_COMPLETE;
        break;
      case NET_LINE_TOO_LONG:
        return HTTP_READ_TOO_LARGE;
      case NET_LINE_LAST:
        return first ? HTTP_READ_GONE : HTTP_READ_COMPLETE;
      case NET_LINE_ENDED:
        // The client's end after a whole request line is a request.
        return !first && sock_last_error() == SOCK_ESHUTDOWN ? HTTP_READ_COMPLETE : HTTP_READ_GONE;
      case NET_LINE_TIMEOUT:
        return HTTP_READ_GONE;
    }
  }
}

void http_finish(int32_t sock) {
  // Nothing more came from the client: closing cannot reset the connection.
  if (sock_wait_readable(sock, 0) == 0) {
    sock_shutdown_close(sock);
    return;
  }
  if (sock_shutdown_send(sock) == 0) {
    const long long deadline = sys_monotonic_ms() + DRAIN_MS;
    char dropped[2048];
    int total = 0;
    while (total < DRAIN_BYTES) {
      int left = left_ms(deadline);
      if (left == 0 || sock_wait_readable(sock, left) != 1) break;
      int n = sock_recv(sock, dropped, sizeof dropped);
      if (n <= 0) break;
      total += n;
    }
  }
  sock_shutdown_close(sock);
}
