// Reading and writing SHA-256 fingerprints.
#include "platform/fingerprint.h"

namespace {

// Converts SHA-256 fingerprints between text and 32 bytes. Parsing reads one pair of digits per
// byte and allows outer spaces; formatting writes one fixed form, which parsing accepts.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_separator(char c) { return c == ':' || c == ' ' || c == '-'; }

}  // namespace

bool fingerprint_parse(const char* text, uint8_t digest[SHA256_BYTES]) {
  if (!text) return false;
  const char* p = text;
  while (*p == ' ') ++p;
  for (int i = 0; i < SHA256_BYTES; ++i) {
    // A separator may stand between two pairs, never inside one or at the start.
    if (i > 0 && is_separator(*p)) ++p;
    const int high = hex_value(p[0]);
    // The second character is read only after a valid first, so reading stops at the terminator.
    const int low = high < 0 ? -1 : hex_value(p[1]);
    if (low < 0) return false;
    // "AB" gives 10 * 16 + 11 = 171. Bytes stored before a later failure stay in `digest`.
    digest[i] = static_cast<uint8_t>(high * 16 + low);
    p += 2;
  }
  while (*p == ' ') ++p;
  return *p == '\0';
}

void fingerprint_format(const uint8_t digest[SHA256_BYTES], char* text) {
  static const char DIGITS[] = "0123456789ABCDEF";
  char* p = text;
  for (int i = 0; i < SHA256_BYTES; ++i) {
    if (i > 0) *p++ = ':';
    *p++ = DIGITS[digest[i] >> 4];
    *p++ = DIGITS[digest[i] & 15];
  }
  *p = '\0';
}
