// SHA-256 through OpenSSL's digest interface.
#include <openssl/evp.h>

#include "platform/sha256.h"

bool sha256_digest(const void* data, size_t length, uint8_t digest[SHA256_BYTES]) {
  unsigned int size = 0;
  return EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr) == 1 && size == SHA256_BYTES;
}
