// The lines capable peers add, on any bytes: an entry line with 64-bit size
// and time, a file request from an offset, a digest line. Besides not
// crashing, whatever parses must format back to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filexfer/xfer_resume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const char* text = line.c_str();  // stops at a NUL, as the line reader's text does
  uint32_t number = 0;
  uint64_t a = 0, b = 0;
  const char* path = nullptr;
  if (xfer_parse_entry_resume(text, &number, &a, &b, &path)) {
    std::string back(strlen(text) + 64, '\0');
    xfer_format_entry_resume(&back[0], back.size(), number, a, b, path);
    // Leading zeros are the one thing that does not come back as it went.
    if (text[0] != '0' && strstr(text, " 0") == nullptr && back.c_str() != std::string(text) + "\r\n") abort();
  }
  if (xfer_parse_request_from(text, &number, &a)) {
    char back[96];
    xfer_format_request_from(back, sizeof back, number, a);
    if (strstr(text, " 0") == nullptr && strcmp(back, text) != 0) abort();
  }
  uint8_t digest[SHA256_BYTES];
  if (xfer_parse_digest(text, digest)) {
    char back[XFER_DIGEST_LINE_MAX + 1];
    xfer_format_digest(back, sizeof back, digest);
    if (strncmp(back, text, 78) != 0) abort();
  }
  return 0;
}
