// The server's first record, when it is the start of its hello.
#include "platform/tls_hello.h"

namespace {

constexpr uint8_t RECORD_HANDSHAKE = 22;
constexpr uint8_t SERVER_HELLO = 2;

int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

}  // namespace

int tls_hello_version(const uint8_t* answer, int length) {
  // A record: type, version (2), length (2); in it a message: type, length (3), the version.
  if (!answer || length < TLS_HELLO_PEEK) return 0;
  if (answer[0] != RECORD_HANDSHAKE || answer[1] != 3 || be16(answer + 3) < 6) return 0;
  if (answer[5] != SERVER_HELLO || answer[9] != 3) return 0;
  return be16(answer + 9);
}
