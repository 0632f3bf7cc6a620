// The web server's answers.
#include "web/http_reply.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/text_utils.h"
#include "platform/sys.h"
#include "web/http_io.h"
#include "web/http_parse.h"

// Builds the HTTP/1.0 answers as text in buffers the caller supplies, and sends the error ones. An
// error answer goes from its status constant to a page text, then to header and page in one
// buffer, then out in a single send. The 200 header is only formatted here, and its caller sends
// it. The status constants double as identities: they are compared by pointer, so a status must be
// one of these objects and not an equal string. A formatter yields either a whole answer or length
// 0, never a cut one.
const char* const HTTP_400 = "400 Bad Request";
const char* const HTTP_501 = "501 Not Implemented";
const char* const HTTP_302 = "302 Moved Temporarily";
const char* const HTTP_500 = "500 Internal Server Error";
const char* const HTTP_304 = "304 Not Modified.";
const char* const HTTP_404 = "404 Not found";
const char* const HTTP_503 = "503 Service Unavailable";

namespace {

// The shared date routine works on the clock; answers are formatted for a
// given moment so that they can be checked.
size_t date_line_for(char* buffer, size_t capacity, time_t when) { return date_line_at(buffer, capacity, when, 1, 0); }

// snprintf reports the length it wanted without the NUL, so a result equal to the capacity is
// already cut: with 1024 bytes, 1023 fits and 1024 gives 0.
int fitted(int n, size_t capacity) { return n < 0 || static_cast<size_t>(n) >= capacity ? 0 : n; }

}  // namespace

// Only the 302 text is written into scratch, so the result may point there and scratch must
// outlive its use. HTTP_400 and any unmatched pointer get the last text.
const char* http_error_text(const char* status, const char* location, char* scratch, size_t capacity) {
  if (status == HTTP_501) return "Your browser sent a request that\nthis server is unable to process.";
  if (status == HTTP_302) {
    snprintf(scratch, capacity, "The requested page is temporarily located at<br>%s<p>", location ? location : "");
    return scratch;
  }
  if (status == HTTP_500) return "This server is unable to resolve your request.";
  if (status == HTTP_304) return "unchanged.";
  if (status == HTTP_404) return "The requested URL was not found on this server.";
  if (status == HTTP_503) return "This server is busy; please try again in a moment.";
  return "Your browser sent a request that\nthis server could not understand.";
}

size_t http_format_error(char* buffer, size_t capacity, const char* status, const char* text, const char* location,
                         bool with_body, time_t now) {
  if (capacity == 0) return 0;
  buffer[0] = '\0';
  char date[64];
  date_line_for(date, sizeof date, now);
  const bool moved = status == HTTP_302 && location;
  int n = snprintf(buffer, capacity,
                   "HTTP/1.0 %s\r\n%s\r\nServer: Vesk/%s\r\n%s%s%sConnection: close\r\n"
                   "Content-Type: text/html\r\n\r\n",
                   status, date, VESK_VERSION, moved ? "Location: " : "", moved ? location : "", moved ? "\r\n" : "");
  if (!fitted(n, capacity)) return buffer[0] = '\0', 0;
  size_t length = static_cast<size_t>(n);
  if (!with_body) return length;
  // The page starts on the header's NUL. A header of 200 bytes in 1024 leaves 824, room for 823
  // characters. If the page does not fit, the header is dropped with it.
  int m = snprintf(buffer + length, capacity - length,
                   "<HEAD><TITLE>%s</TITLE></HEAD>\n<BODY><H1>%s</H1>\n%s<P>\n</BODY>\n", status, status, text);
  if (!fitted(m, capacity - length)) return buffer[0] = '\0', 0;
  return length + static_cast<size_t>(m);
}

size_t http_format_ok_header(char* buffer, size_t capacity, const char* content_type, unsigned long long size,
                             time_t modified, time_t now) {
  if (capacity == 0) return 0;
  char date[64];
  char expires[64];
  char last[64];
  date_line_for(date, sizeof date, now);
  date_line_for(expires, sizeof expires, now + 60);
  http_format_gmt(last, sizeof last, modified, 0);
  static const char PREFIX[] = "Date: ";
  // Expires needs the bare date, so the six characters of "Date: " are skipped when the line
  // starts with them.
  const char* expires_text = strncmp(expires, PREFIX, sizeof PREFIX - 1) == 0 ? expires + sizeof PREFIX - 1 : expires;
  int n = snprintf(buffer, capacity,
                   "HTTP/1.0 200 OK\r\n%s\r\nServer: Vesk/%s\r\nConnection: close\r\nContent-Type: %s\r\n"
                   "Content-Length: %llu\r\nLast-Modified: %s\r\nExpires: %s\r\n\r\n",
                   date, VESK_VERSION, content_type, size, last, expires_text);
  if (!fitted(n, capacity)) return buffer[0] = '\0', 0;
  return static_cast<size_t>(n);
}

int http_send_error(int32_t sock, const char* status, const char* location, bool with_body, long long deadline_ms) {
  char scratch[256];
  const char* text = http_error_text(status, location, scratch, sizeof scratch);
  char answer[1024];
  size_t length = http_format_error(answer, sizeof answer, status, text, location, with_body, sys_now());
  if (length == 0) return 0;
  return http_send_first(sock, answer, length, deadline_ms) ? 1 : 0;
}
