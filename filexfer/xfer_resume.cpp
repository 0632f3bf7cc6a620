#include "filexfer/xfer_resume.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "filexfer/xfer_wire.h"

namespace {

const char REQUEST_PREFIX[] = "Veskf: send file ";
const char REQUEST_MIDDLE[] = " from ";
const char REQUEST_END[] = " now.\r\n";
const char DIGEST_PREFIX[] = "Veskf: sha256 ";
const char PARTIAL_PREFIX[] = ".vesk-partial-";
const char HEX[] = "0123456789abcdef";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes `literal` off the front of *p.
bool take(const char** p, const char* literal) {
  const size_t n = strlen(literal);
  if (strncmp(*p, literal, n) != 0) return false;
  *p += n;
  return true;
}

void to_hex(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = HEX[bytes[i] >> 4];
    out[2 * i + 1] = HEX[bytes[i] & 15];
  }
  out[2 * count] = '\0';
}

}  // namespace

bool xfer_parse_u64(const char* text, uint64_t* value, const char** end) {
  const char* p = text;
  uint64_t v = 0;
  if (!is_digit(*p)) return false;
  for (; is_digit(*p); ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  if (end) *end = p;
  return true;
}

bool xfer_parse_entry_resume(const char* line, uint32_t* number, uint64_t* size, uint64_t* modified,
                             const char** path) {
  const char* p = line;
  if (!xfer_parse_u32(p, number, &p) || *p != ' ') return false;
  if (!xfer_parse_u64(p + 1, size, &p) || *p != ' ') return false;
  if (!xfer_parse_u64(p + 1, modified, &p) || *p != ' ') return false;
  if (p[1] == '\0') return false;
  *path = p + 1;
  return true;
}

int xfer_format_entry_resume(char* out, size_t capacity, uint32_t number, uint64_t size, uint64_t modified,
                             const char* path) {
  return snprintf(out, capacity, "%" PRIu32 " %" PRIu64 " %" PRIu64 " %s\r\n", number, size, modified, path);
}

bool xfer_parse_request_from(const char* line, uint32_t* number, uint64_t* offset) {
  const char* p = line;
  return take(&p, REQUEST_PREFIX) && xfer_parse_u32(p, number, &p) && take(&p, REQUEST_MIDDLE) &&
         xfer_parse_u64(p, offset, &p) && take(&p, REQUEST_END) && *p == '\0';
}

int xfer_format_request_from(char* out, size_t capacity, uint32_t number, uint64_t offset) {
  return snprintf(out, capacity, "%s%" PRIu32 "%s%" PRIu64 "%s", REQUEST_PREFIX, number, REQUEST_MIDDLE, offset,
                  REQUEST_END);
}

int xfer_format_digest(char* out, size_t capacity, const uint8_t digest[SHA256_BYTES]) {
  char hex[2 * SHA256_BYTES + 1];
  to_hex(digest, SHA256_BYTES, hex);
  return snprintf(out, capacity, "%s%s\r\n", DIGEST_PREFIX, hex);
}

bool xfer_parse_digest(const char* line, uint8_t digest[SHA256_BYTES]) {
  const char* p = line;
  if (!take(&p, DIGEST_PREFIX)) return false;
  for (int i = 0; i < SHA256_BYTES; ++i) {
    const int high = hex_value(p[2 * i]);
    const int low = high < 0 ? -1 : hex_value(p[2 * i + 1]);
    if (low < 0) return false;
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  p += 2 * SHA256_BYTES;
  return *p == '\0' || strcmp(p, "\r\n") == 0;
}

bool xfer_partial_name(const char* sender_path, uint64_t size, uint64_t modified, char out[XFER_PARTIAL_NAME_SIZE]) {
  char numbers[48];
  snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRIu64, size, modified);
  const std::string what = std::string(numbers) + '\0' + sender_path;
  uint8_t digest[SHA256_BYTES];
  if (!sha256_digest(what.data(), what.size(), digest)) return false;
  memcpy(out, PARTIAL_PREFIX, sizeof PARTIAL_PREFIX - 1);
  to_hex(digest, 16, out + sizeof PARTIAL_PREFIX - 1);
  return true;
}

bool xfer_is_partial_name(const char* name) {
  const char* p = name;
  if (!take(&p, PARTIAL_PREFIX)) return false;
  for (int i = 0; i < 32; ++i)
    if (hex_value(p[i]) < 0) return false;
  return p[32] == '\0';
}
