// The web collector's judging of a request head (http_head_judge) on any
// bytes, fed in pieces of any size into a buffer of any capacity, as a slow
// client sends them. The first byte picks the piece size, the second the
// capacity. Promised: the verdict and the head's length do not depend on
// the pieces; a whole head ends at its first empty line after a sound
// request line; too large only when the buffer is full; the unread rule
// holds for bytes past the head.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "web/http_head.h"
#include "web/http_parse.h"

namespace {

struct Verdict {
  HttpHeadState state;
  size_t length;  // bytes fed when it came
  size_t head_length;
  bool ends_request;
};

Verdict judge(const uint8_t* data, size_t size, size_t piece, size_t capacity) {
  std::vector<char> buffer(capacity);
  HttpHeadScan scan;
  http_head_start(&scan);
  size_t length = 0;
  HttpHeadState state = HTTP_HEAD_MORE;
  while (state == HTTP_HEAD_MORE && length < size && length + 1 < capacity) {
    size_t n = piece;
    if (n > size - length) n = size - length;
    if (n > capacity - 1 - length) n = capacity - 1 - length;
    memcpy(buffer.data() + length, data + length, n);
    length += n;
    buffer[length] = '\0';
    state = http_head_judge(&scan, buffer.data(), length, capacity);
  }
  if (state == HTTP_HEAD_COMPLETE) {
    if (scan.head_length > length || http_header_end(buffer.data(), scan.head_length) != scan.head_length) abort();
    char* lf = static_cast<char*>(memchr(buffer.data(), '\n', length));
    std::vector<char> line(buffer.data(), buffer.data() + (lf - buffer.data()) + 1);
    line.push_back('\0');
    if (!http_request_line_ok(line.data())) abort();
    if (length > scan.head_length && !http_head_leaves_unread(state, buffer.data(), length, scan.head_length)) abort();
  }
  if (state == HTTP_HEAD_TOO_LARGE && length + 1 < capacity) abort();
  if (state == HTTP_HEAD_MORE && length + 1 >= capacity) abort();
  return {state, length, scan.head_length, http_head_ends_request(&scan)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 3 * HTTP_HEADER_SIZE) return 0;
  const size_t piece = 1 + data[0] % 64;
  const size_t capacity = data[1] % 2 ? HTTP_HEADER_SIZE : 16 + data[1];
  data += 2;
  size -= 2;
  const Verdict pieces = judge(data, size, piece, capacity);
  const Verdict whole = judge(data, size, capacity, capacity);
  // A verdict comes with the piece that brings it, so only the bytes fed may
  // differ, and only past the head.
  if (pieces.state != whole.state || pieces.head_length != whole.head_length) abort();
  if (pieces.state == HTTP_HEAD_MORE && pieces.ends_request != whole.ends_request) abort();
  return 0;
}
