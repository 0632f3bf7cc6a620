// Answering one web request: count, log, read, pick the file, answer.
#include "web/http_request.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <thread>

#include "calls/answer_port.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log.h"
#include "platform/sock.h"
#include "platform/sys.h"
#include "web/http_files.h"
#include "web/http_io.h"
#include "web/http_parse.h"
#include "web/http_reply.h"

namespace {

constexpr int DEFAULT_REQUEST_SECONDS = 120;
constexpr int DEFAULT_HEAD_SECONDS = 20;
constexpr size_t FILE_PIECE = 16 * 1024;
constexpr size_t HEADER_ROOM = sizeof(HttpScratch::answer) - HTTP_CACHED_MAX;
constexpr long long NOTIFY_GAP_MS = 100;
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

// What the 200 answer is made of: the file's name, time and size.
struct FileToSend {
  const char* name;
  time_t modified;
  long long size;
  time_t changed;
};

size_t ok_header(char* buffer, size_t capacity, const FileToSend& file) {
  if (ServerHttp & 0x04) return 0;  // bare contents
  const char* type = http_content_type(http_file_type(file.name));
  return http_format_ok_header(buffer, capacity, type, static_cast<unsigned long long>(file.size), file.modified,
                               sys_now());
}

// Streams a file too large to hold (or just changed) after the header.
void stream_file(int32_t sock, FILE* stream, char* piece, size_t used, long long deadline) {
  for (;;) {
    size_t n = fread(piece + used, 1, FILE_PIECE - used, stream);
    used += n;
    if (used > 0 && !http_send_all(sock, piece, used, deadline)) return;
    if (n == 0) return;
    used = 0;
  }
}

// Sends the file with its 200 header (unless ServerHttp asks for bare
// contents); the body only for GET. The header and a small file go out in
// one send. Failures while sending end it quietly; a file that cannot be
// opened is 404.
void send_file(int32_t sock, const FileToSend& file, bool with_body, long long deadline, HttpScratch* scratch) {
  char* piece = scratch->answer;
  if (!with_body) {
    size_t used = ok_header(piece, sizeof scratch->answer, file);
    if (used > 0) http_send_first(sock, piece, used, deadline);
    return;
  }
  char* body = piece + HEADER_ROOM;
  if (http_files_copy(file.name, {file.modified, file.size, file.changed}, body)) {
    size_t used = ok_header(piece, HEADER_ROOM, file);
    memmove(piece + used, body, static_cast<size_t>(file.size));
    http_send_first(sock, piece, used + static_cast<size_t>(file.size), deadline);
    return;
  }
  FILE* stream = fopen(file.name, "rb");
  if (!stream) {
    http_send_error(sock, HTTP_404, nullptr, with_body, deadline);
    return;
  }
  stream_file(sock, stream, piece, ok_header(piece, FILE_PIECE, file), deadline);
  fclose(stream);
}

void answer(int32_t sock, CallRecord* record, const char* request, HttpReadResult read, long long deadline,
            HttpScratch* scratch) {
  // Every answer to HEAD is the header alone, a refusal too.
  const bool with_body = http_method(request, nullptr) != HTTP_METHOD_HEAD;
  if (read != HTTP_READ_COMPLETE || !http_request_line_ok(request)) {
    http_send_error(sock, HTTP_400, nullptr, with_body, deadline);
    return;
  }
  log_request(record, request);
  HttpRequestInfo info;
  http_parse_request(request, &info);
  if (info.status != 0) {
    http_send_error(sock, info.status == 501 ? HTTP_501 : HTTP_400, nullptr, with_body, deadline);
    return;
  }
  if (ServerHttp & 0x08) {
    const std::string url = settings_text(HttpUrl);
    if (!url.empty())
      http_send_error(sock, HTTP_302, url.c_str(), with_body, deadline);
    else
      http_send_error(sock, HTTP_500, nullptr, with_body, deadline);
    return;
  }
  const char* setting = HttpFil;
  http_pick_file(info.extension_too_long ? "" : info.extension, &setting);
  const std::string name = settings_text(setting);
  FileToSend file = {name.c_str(), 0, 0, 0};
  if (!sys_file_info(file.name, &file.modified, &file.size, &file.changed)) {
    http_send_error(sock, HTTP_404, nullptr, with_body, deadline);
    return;
  }
  if (http_not_modified(info.if_modified, file.modified)) {
    count_up(&HttpCache);
    http_send_error(sock, HTTP_304, nullptr, false, deadline);
    return;
  }
  send_file(sock, file, with_body, deadline, scratch);
}

// The main window shows the active calls, and each refresh of it is dear; a
// burst of requests would flood it, so it is refreshed at most every 100 ms.
// When the last request ends soon after a refresh, its thread waits out the
// gap and brings the final one, so that the window never stays behind.
void notify_main(int active) {
  static std::atomic<long long> last{0};
  static std::atomic<bool> trailing{false};
  const long long now = sys_monotonic_ms();
  const long long since = now - last.load();
  if (since >= NOTIFY_GAP_MS) {
    last = now;
    ui_notify_main();
    return;
  }
  if (active != 0 || trailing.exchange(true)) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(NOTIFY_GAP_MS - since));
  last = sys_monotonic_ms();
  trailing = false;
  ui_notify_main();
}

void request_begins(CallRecord* record) {
  count_up(&HttpHits);
  notify_main(active_calls.fetch_add(1) + 1);
  if (wants_host_name()) find_client_host(record);
  if (LogLevel & LOG_INCOMING) log_call(record, "Incoming_Call");
}

void request_ends() {
  const int active = active_calls.fetch_sub(1) - 1;
  notify_main(active);
  if (active == 0) process_trim_memory();
}

}  // namespace

long long http_request_time_ms() {
  int seconds = ServerTimeout > 0 ? ServerTimeout : DEFAULT_REQUEST_SECONDS;
  return static_cast<long long>(seconds) * 1000;
}

void http_request(CallRecord* record) {
  std::unique_ptr<HttpScratch> scratch(new (std::nothrow) HttpScratch);
  if (!scratch) {
    sock_shutdown_close(record->sock);
    record->sock = -1;
    return;
  }
  http_request_with(record, scratch.get());
}

void http_request_with(CallRecord* record, HttpScratch* scratch) {
  const long long deadline = sys_monotonic_ms() + http_request_time_ms();
  request_begins(record);
  int32_t sock = record->sock;
  size_t length = 0;
  net_reader_init(&scratch->reader, &sock, false);  // this request counts and closes its socket itself
  HttpReadResult read =
      http_read_request(&scratch->reader, scratch->request, sizeof scratch->request, &length, deadline);
  if (read != HTTP_READ_GONE) answer(sock, record, scratch->request, read, deadline, scratch);
  http_finish(sock);
  record->sock = -1;
  request_ends();
}

bool http_answer_head(CallRecord* record, char* head, size_t length, size_t head_length, HttpHeadState state,
                      HttpScratch* scratch) {
  const long long deadline = sys_monotonic_ms() + http_request_time_ms();
  request_begins(record);
  const bool complete = state == HTTP_HEAD_COMPLETE;
  const bool unread = http_head_leaves_unread(state, head, length, head_length);
  if (complete) head[head_length] = '\0';  // what came after the head is no part of it
  answer(record->sock, record, head,
         complete                      ? HTTP_READ_COMPLETE
         : state == HTTP_HEAD_BAD_LINE ? HTTP_READ_BAD_LINE
                                       : HTTP_READ_TOO_LARGE,
         deadline, scratch);
  request_ends();
  return unread;
}

long long http_head_time_ms() {
  int seconds = HttpHeadTimeout > 0 ? HttpHeadTimeout : DEFAULT_HEAD_SECONDS;
  return static_cast<long long>(seconds) * 1000;
}
