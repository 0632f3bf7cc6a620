// SHA-256 through CNG (bcrypt): one algorithm provider for the process,
// opened on first use; each digest runs on a hash object of its own.
#include <windows.h>

#include <bcrypt.h>

#include "platform/sha256.h"

namespace {

BCRYPT_ALG_HANDLE sha256_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) h = nullptr;
    return h;
  }();
  return provider;
}

}  // namespace

bool sha256_digest(const void* data, size_t length, uint8_t digest[SHA256_BYTES]) {
  BCRYPT_ALG_HANDLE provider = sha256_provider();
  if (!provider || length > 0xffffffffu) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
  bool ok = BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(length), 0) == 0 &&
            BCryptFinishHash(hash, digest, SHA256_BYTES, 0) == 0;
  BCryptDestroyHash(hash);
  return ok;
}
