/*
 * Builds and reads the text lines of the file exchange and does the rounding for its progress
 * figures. The readers work from left to right and give up at the first mismatch. List lines go
 * through xfer_parse_u32, which rejects overflow; request lines go through scan_number_after,
 * which accepts a sign and saturates instead. Nothing is kept between calls.
 */
#include "filexfer/xfer_wire.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

const char XFER_LIST_REQUEST[] = "Veskf: send list now (#,name).\r\n";
const char XFER_LIST_ACK[] = "Veskf: list received OK.\r\n";
const char XFER_FILE_ACK[] = "Veskf: file received OK.\r\n";
const char XFER_END_MARK[] = ".\r\n";

namespace {

const char SELECTION_PREFIX[] = "Veskf: will take ";
const char REQUEST_PREFIX[] = "Veskf: send file ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The literal prefix, then an optional sign and digits, as %d reads them.
bool scan_number_after(const char* line, const char* prefix, long* number) {
  const size_t n = strlen(prefix);
  if (strncmp(line, prefix, n) != 0) return false;
  const char* p = line + n;
  bool negative = false;
  // The sign is consumed either way, but only a minus sets the flag.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (!is_digit(*p)) return false;
  long long value = 0;
  for (; is_digit(*p); ++p) {
    // Past this bound further digits are skipped without being added, so a digit string of any
    // length cannot overflow, and the value stays large enough to saturate below.
    if (value < 100000000000LL) value = value * 10 + (*p - '0');
  }
  if (value > 2147483647LL) value = 2147483647LL;  // saturates: always a bad request
  *number = static_cast<long>(negative ? -value : value);
  return true;
}

}  // namespace

// When neither prefix matches, *number is left untouched.
XferRequestKind xfer_request_kind(const char* line, long* number) {
  if (scan_number_after(line, SELECTION_PREFIX, number)) return XFER_SELECTION;
  if (scan_number_after(line, REQUEST_PREFIX, number)) return XFER_FILE_REQUEST;
  return XFER_OTHER;
}

bool xfer_parse_u32(const char* text, uint32_t* value, const char** end) {
  const char* p = text;
  uint64_t v = 0;
  if (!is_digit(*p)) return false;
  for (; is_digit(*p); ++p) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after each digit, so v is at most 4294967295 before the next multiplication and 64
    // bits suffice; 4294967296 fails on its last digit.
    if (v > UINT32_MAX) return false;
  }
  *value = static_cast<uint32_t>(v);
  if (end) *end = p;
  return true;
}

bool xfer_parse_count(const char* line, uint32_t* count) {
  if (strlen(line) < 5 || strncmp(line, "0 0 ", 4) != 0) return false;
  uint32_t n = 0;
  if (!xfer_parse_u32(line + 4, &n, nullptr) || n == 0) return false;
  *count = n;
  return true;
}

bool xfer_parse_entry(const char* line, uint32_t* number, uint32_t* size, const char** path) {
  const char* p = line;
  // p may be both input and end because xfer_parse_u32 works on its own copy. A later failure can
  // leave *number already written. "12 3400 my file.txt" gives 12, 3400 and "my file.txt": the
  // path keeps its spaces.
  if (!xfer_parse_u32(p, number, &p) || *p != ' ') return false;
  if (!xfer_parse_u32(p + 1, size, &p) || *p != ' ') return false;
  if (p[1] == '\0') return false;
  *path = p + 1;
  return true;
}

int xfer_format_count(char* out, size_t capacity, uint32_t count) {
  return snprintf(out, capacity, "0 0 %" PRIu32 "\r\n", count);
}

int xfer_format_entry(char* out, size_t capacity, uint32_t number, uint32_t size, const char* path) {
  return snprintf(out, capacity, "%" PRIu32 " %" PRIu32 " %s\r\n", number, size, path);
}

int xfer_format_selection(char* out, size_t capacity, uint32_t count) {
  return snprintf(out, capacity, "Veskf: will take %" PRIu32 " files.\r\n", count);
}

int xfer_format_file_request(char* out, size_t capacity, uint32_t number) {
  return snprintf(out, capacity, "Veskf: send file %" PRIu32 " now.\r\n", number);
}

uint64_t xfer_muldiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) c = 1;
  // a * b fits 64 bits for every value this program passes (sizes below
  // 2^32 times at most 1000).
  return (a * b + c / 2) / c;
}

uint32_t xfer_percent_done(uint64_t remaining, uint64_t size) {
  if (size == 0 || remaining == 0) return 100;
  const uint64_t left = xfer_muldiv(remaining, 100, size);
  // The test keeps the unsigned subtraction from wrapping when remaining exceeds size. Rounding
  // shows at the ends: 1 byte left of 1000 already gives 100.
  return left >= 100 ? 0 : static_cast<uint32_t>(100 - left);
}

uint32_t xfer_rate(uint64_t bytes, uint64_t milliseconds) {
  const uint64_t r = xfer_muldiv(bytes, 1000, milliseconds == 0 ? 1 : milliseconds);
  return r > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(r);
}

uint32_t xfer_seconds_left(uint64_t total, uint64_t sent, uint32_t overall_rate) {
  // Both tests guard the next line, against division by zero and a wrapped difference. 600 bytes
  // left at 250 a second gives 2, rounded down.
  if (overall_rate == 0 || sent >= total) return 0;
  return static_cast<uint32_t>((total - sent) / overall_rate);
}
