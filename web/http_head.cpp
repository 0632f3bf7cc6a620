// Judging a request head as it arrives.
#include "web/http_head.h"

#include <cstring>

#include "web/http_parse.h"

// Finds the end of a request head over any number of receives. The scan is zeroed here, and
// http_head_judge resumes from it after each piece. The buffer may only grow between calls, since
// the scan holds offsets into it.
void http_head_start(HttpHeadScan* scan) {
  scan->scanned = 0;
  scan->line_start = 0;
  scan->first_line = false;
  scan->head_length = 0;
}

HttpHeadState http_head_judge(HttpHeadScan* scan, const char* data, size_t length, size_t capacity) {
  while (scan->scanned < length) {
    const char* lf = static_cast<const char*>(memchr(data + scan->scanned, '\n', length - scan->scanned));
    if (!lf) {
      // line_start stays put, so a line split over receives is still measured from its beginning.
      scan->scanned = length;
      break;
    }
    const size_t end = static_cast<size_t>(lf - data) + 1;  // just past this line
    const size_t start = scan->line_start;
    scan->scanned = end;
    scan->line_start = end;
    if (!scan->first_line) {
      // The request line is judged alone, as the whole buffer might hold a CR further on.
      char line[HTTP_HEADER_SIZE];
      const size_t n = end < sizeof line ? end : sizeof line - 1;
      memcpy(line, data, n);
      line[n] = '\0';
      if (!http_request_line_ok(line)) return HTTP_HEAD_BAD_LINE;
      scan->first_line = true;
      continue;
    }
    const size_t line_length = end - start;
    // For "GET / HTTP/1.0\r\n\r\n" the second line has start 16 and end 18, so head_length becomes
    // 18.
    if (line_length == 1 || (line_length == 2 && data[start] == '\r')) {
      scan->head_length = end;
      return HTTP_HEAD_COMPLETE;
    }
  }
  // One byte is kept for the NUL: with capacity 100, 99 bytes without an end are too large.
  return length + 1 >= capacity ? HTTP_HEAD_TOO_LARGE : HTTP_HEAD_MORE;
}

bool http_head_ends_request(const HttpHeadScan* scan) { return scan->first_line; }

bool http_head_leaves_unread(HttpHeadState state, const char* data, size_t length, size_t head_length) {
  if (state != HTTP_HEAD_COMPLETE || length > head_length) return true;
  const HttpMethod method = http_method(data, nullptr);
  return method != HTTP_METHOD_GET && method != HTTP_METHOD_HEAD;
}
