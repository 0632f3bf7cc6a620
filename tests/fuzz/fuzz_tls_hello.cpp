// The reader of a server's first bytes on any bytes: it reads only the bytes
// it was given, names a version only for a server hello, and its answer
// depends on nothing past its first TLS_HELLO_PEEK bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/tls_hello.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that a read past it is caught.
  std::vector<uint8_t> answer(data, data + size);
  const int length = static_cast<int>(size > 1 << 20 ? 1 << 20 : size);
  const int version = tls_hello_version(answer.data(), length);
  if (version != 0 && (version < 0x0300 || version > 0x03ff || answer[0] != 22 || answer[5] != 2)) abort();
  if (length > TLS_HELLO_PEEK && tls_hello_version(answer.data(), TLS_HELLO_PEEK) != version) abort();
  return 0;
}
