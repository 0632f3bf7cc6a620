// Answering one web request: count, log, read, pick the file, answer.
#include "web/http_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "calls/answer_port.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"
#include "platform/sys.h"
#include "web/http_io.h"
#include "web/http_parse.h"
#include "web/http_reply.h"

namespace {

constexpr int DEFAULT_REQUEST_SECONDS = 120;
constexpr size_t FILE_PIECE = 16 * 1024;
constexpr int LOG_HOST_BITS = LOG_INCOMING;

// The counters are settings (plain ints, saved with the others); request
// threads bump them together, so each bump is one atomic step.
void count_up(int* counter) { __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED); }

bool wants_host_name() {
  return (LogLevel & LOG_HOST_BITS) || (LogLevel & (LOG_WWW | LOG_HTTP_TEXT)) == (LOG_WWW | LOG_HTTP_TEXT);
}

void find_client_host(CallRecord* record) {
  char name[256];
  if (sock_reverse(record->addr.address, name, sizeof name) == 0 && name[0])
    snprintf(record->host, CALL_HOST_SIZE, "%.64s", name);
  else
    sock_dotted(record->addr.address, record->host, CALL_HOST_SIZE);
}

void log_request(const CallRecord* record, const char* request) {
  if (!(LogLevel & LOG_WWW)) return;
  log_call(record, "WWW");
  if (LogLevel & LOG_HTTP_TEXT) log_write(1, "%s", request);
}

// Sends the file (with its 200 header unless ServerHttp asks for bare
// contents); the body only for GET. Failures while sending end it quietly.
void send_file(int32_t sock, FILE* file, const char* name, time_t modified, bool with_body, long long deadline) {
  std::unique_ptr<char[]> piece(new (std::nothrow) char[FILE_PIECE]);
  if (!piece) return;
  size_t used = 0;
  if (!(ServerHttp & 0x04)) {
    long long size = sys_file_size(name);
    const char* type = http_content_type(http_file_type(name));
    used = http_format_ok_header(piece.get(), FILE_PIECE, type, size < 0 ? 0ULL : static_cast<unsigned long long>(size),
                                 modified, time(nullptr));
  }
  if (!with_body) {
    if (used > 0) http_send_all(sock, piece.get(), used, deadline);
    return;
  }
  // The header goes out together with the start of the file.
  for (;;) {
    size_t n = fread(piece.get() + used, 1, FILE_PIECE - used, file);
    used += n;
    if (used > 0 && !http_send_all(sock, piece.get(), used, deadline)) return;
    if (n == 0) return;
    used = 0;
  }
}

void answer(int32_t sock, CallRecord* record, const char* request, HttpReadResult read, long long deadline) {
  if (read != HTTP_READ_COMPLETE || !http_request_line_ok(request)) {
    http_send_error(sock, HTTP_400, nullptr, true, deadline);
    return;
  }
  log_request(record, request);
  HttpRequestInfo info;
  http_parse_request(request, &info);
  const bool with_body = info.method != HTTP_METHOD_HEAD;
  if (info.status != 0) {
    http_send_error(sock, info.status == 501 ? HTTP_501 : HTTP_400, nullptr, with_body, deadline);
    return;
  }
  if (ServerHttp & 0x08) {
    if (HttpUrl[0])
      http_send_error(sock, HTTP_302, HttpUrl, with_body, deadline);
    else
      http_send_error(sock, HTTP_500, nullptr, with_body, deadline);
    return;
  }
  const char* name = HttpFil;
  http_pick_file(info.extension_too_long ? "" : info.extension, &name);
  time_t modified = 0;
  const bool known_time = sys_file_time(name, &modified);
  if (known_time && http_not_modified(info.if_modified, modified)) {
    count_up(&HttpCache);
    http_send_error(sock, HTTP_304, nullptr, false, deadline);
    return;
  }
  FILE* file = fopen(name, "rb");
  if (!file) {
    http_send_error(sock, HTTP_404, nullptr, with_body, deadline);
    return;
  }
  send_file(sock, file, name, modified, with_body, deadline);
  fclose(file);
}

}  // namespace

long long http_request_time_ms() {
  int seconds = ServerTimeout > 0 ? ServerTimeout : DEFAULT_REQUEST_SECONDS;
  return static_cast<long long>(seconds) * 1000;
}

void http_request(CallRecord* record) {
  const long long deadline = http_now_ms() + http_request_time_ms();
  count_up(&HttpHits);
  active_calls += 1;
  ui_notify_main();

  const int32_t sock = record->sock;
  if (wants_host_name()) find_client_host(record);
  if (LogLevel & LOG_INCOMING) log_call(record, "Incoming_Call");

  std::unique_ptr<char[]> request(new (std::nothrow) char[HTTP_HEADER_SIZE]);
  if (request) {
    size_t length = 0;
    HttpReadResult read = http_read_request(sock, request.get(), HTTP_HEADER_SIZE, &length, deadline);
    if (read != HTTP_READ_GONE) answer(sock, record, request.get(), read, deadline);
  }
  http_finish(sock);
  record->sock = -1;

  active_calls -= 1;
  ui_notify_main();
  if (active_calls.load() == 0) process_trim_memory();
}
