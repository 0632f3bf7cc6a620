// The SMTP reply reader on any bytes, split across reads anywhere: it must
// stay inside its buffers, stop right after a reply's last line, and keep
// the same answer however the bytes are split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mail/smtp_reply.h"

namespace {

// Feeds the whole input, `piece` bytes at a time, reply after reply.
// Returns the number of replies read; fills the first reply's class.
int read_all(const char* data, size_t size, size_t piece, int* first_class) {
  SmtpReply reply;
  smtp_reply_start(&reply);
  int replies = 0;
  size_t at = 0;
  while (at < size) {
    const size_t chunk = size - at < piece ? size - at : piece;
    const size_t used = smtp_reply_feed(&reply, data + at, chunk);
    if (used > chunk) abort();
    if (used < chunk && !reply.done) abort();  // it stops only at a reply's end
    if (strlen(reply.last) > SMTP_REPLY_TEXT || reply.lines > SMTP_REPLY_MAX_LINES) abort();
    at += used;
    if (reply.done) {
      if (replies++ == 0) *first_class = reply.code_class;
      if (reply.code_class < 0 || reply.code_class > 9) abort();
      smtp_reply_start(&reply);
    }
  }
  return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const char* text = reinterpret_cast<const char*>(data + 1);
  int whole_class = -1;
  int split_class = -1;
  const int whole = read_all(text, size - 1, size, &whole_class);
  const int split = read_all(text, size - 1, piece, &split_class);
  if (whole != split || whole_class != split_class) abort();
  return 0;
}
