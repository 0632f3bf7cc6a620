// SHA-256 through CNG (bcrypt): one algorithm provider for the process,
// opened on first use; each digest runs on a hash object of its own.
#include <windows.h>

#include <bcrypt.h>

#include "platform/sha256.h"

namespace {

// The static local is initialised once, even when several threads arrive together, and both the
// one-shot and the stepwise hashing create their hash objects from this handle. A failed opening
// is remembered as null, so later calls fail as well instead of trying again.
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
  // The single BCryptHashData call below takes a 32-bit length; a longer buffer would be cut short
  // by the cast, so it is refused. Such input can go through sha256_update.
  if (!provider || length > 0xffffffffu) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
  bool ok = BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(length), 0) == 0 &&
            BCryptFinishHash(hash, digest, SHA256_BYTES, 0) == 0;
  BCryptDestroyHash(hash);
  return ok;
}

struct Sha256State {
  BCRYPT_HASH_HANDLE hash;
};

Sha256State* sha256_begin() {
  BCRYPT_ALG_HANDLE provider = sha256_provider();
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!provider || BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return nullptr;
  return new Sha256State{hash};
}

bool sha256_update(Sha256State* state, const void* data, size_t length) {
  if (!state) return false;
  const UCHAR* p = static_cast<const UCHAR*>(data);
  while (length > 0) {  // BCryptHashData takes at most 4 GiB - 1 at a time
    // Pieces of at most 1 GiB keep the cast exact: 2.5 GiB goes in as 1, 1 and 0.5 GiB. A length
    // of 0 makes no call and succeeds.
    const ULONG piece = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
    if (BCryptHashData(state->hash, const_cast<PUCHAR>(p), piece, 0) != 0) return false;
    p += piece;
    length -= piece;
  }
  return true;
}

bool sha256_finish(Sha256State* state, uint8_t digest[SHA256_BYTES]) {
  if (!state) return false;
  const bool ok = BCryptFinishHash(state->hash, digest, SHA256_BYTES, 0) == 0;
  // The state is gone after this, on failure too; the caller must not abandon it again.
  sha256_abandon(state);
  return ok;
}

void sha256_abandon(Sha256State* state) {
  if (!state) return;
  BCryptDestroyHash(state->hash);
  delete state;
}

Sha256State* sha256_copy(const Sha256State* state) {
  if (!state) return nullptr;
  BCRYPT_HASH_HANDLE copy = nullptr;
  if (BCryptDuplicateHash(state->hash, &copy, nullptr, 0, 0) != 0) return nullptr;
  return new Sha256State{copy};
}
