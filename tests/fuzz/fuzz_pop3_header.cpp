// The POP3 header scan on any header text: whatever the lines hold, the
// entry stays a terminated text of at most 279 characters without blanks at
// either end, and it is only there when the mail is an announcement.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mail/pop3_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pop3HeaderScan scan;
  pop3_header_start(&scan);
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);  // NULs end it early, as in a C text
    pop3_header_line(&scan, line.c_str());
    at = end;
  }
  const char* entry = pop3_header_result(&scan);
  const size_t length = strlen(entry);
  if (length > POP3_ENTRY_MAX) abort();
  if (length > 0 &&
      (isspace(static_cast<unsigned char>(entry[0])) || isspace(static_cast<unsigned char>(entry[length - 1])))) {
    abort();
  }
  if (length > 0 && !scan.mailer) abort();
  return 0;
}
