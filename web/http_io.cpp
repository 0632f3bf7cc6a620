// Bounded reading and sending for the web server.
#include "web/http_io.h"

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

HttpReadResult http_read_request(int32_t sock, char* buffer, size_t capacity, size_t* length, long long deadline_ms) {
  size_t count = 0;
  buffer[0] = '\0';
  *length = 0;
  for (;;) {
    int left = left_ms(deadline_ms);
    if (left == 0 || sock_wait_readable(sock, left) != 1) return HTTP_READ_GONE;
    const size_t room = capacity - 1 - count;
    int n = sock_recv(sock, buffer + count, static_cast<int>(room));
    if (n < 0) return HTTP_READ_GONE;
    if (n == 0) return http_first_line_complete(buffer, count) ? HTTP_READ_COMPLETE : HTTP_READ_GONE;
    const size_t before = count;
    count += static_cast<size_t>(n);
    buffer[count] = '\0';
    *length = count;
    // Only the newly arrived bytes (and the one before them) can complete the header.
    const size_t from = before > 2 ? before - 2 : 0;
    if (http_header_end(buffer + from, count - from) != 0) return HTTP_READ_COMPLETE;
    if (http_first_line_complete(buffer, count) && !http_request_line_ok(buffer)) return HTTP_READ_BAD_LINE;
    if (count == capacity - 1) return HTTP_READ_TOO_LARGE;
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
