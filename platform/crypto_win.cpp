// HMAC, PBKDF2 and wiping through CNG (bcrypt): one HMAC-SHA-256 provider
// for the process, opened on first use; each MAC runs on a hash object of its own.
#include <windows.h>

#include <bcrypt.h>

#include "platform/crypto.h"

namespace {

// Provides HMAC, PBKDF2, wiping, comparison and random bytes through CNG. hmac_sha256 and
// pbkdf2_sha256 share one provider, opened on first use and kept for the process; if opening
// fails, both return false from then on. The remaining functions do not depend on it.
BCRYPT_ALG_HANDLE hmac_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    // The HMAC flag makes hashes from this provider keyed, and BCryptDeriveKeyPBKDF2 requires a
    // provider opened with it.
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
      h = nullptr;
    return h;
  }();
  return provider;
}

PUCHAR bytes(const void* p) { return static_cast<PUCHAR>(const_cast<void*>(p)); }

}  // namespace

bool hmac_sha256(const void* key, size_t key_length, const void* data, size_t length, uint8_t mac[HMAC_SHA256_BYTES]) {
  BCRYPT_ALG_HANDLE provider = hmac_provider();
  if (!provider || key_length > 0xffffffffu || length > 0xffffffffu) return false;
  static UCHAR nothing = 0;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The key is fixed when the hash object is made, so each MAC needs a new one. An empty key
  // points at `nothing` instead of a possibly null pointer.
  if (BCryptCreateHash(provider, &hash, nullptr, 0, key_length ? bytes(key) : &nothing, static_cast<ULONG>(key_length),
                       0) != 0)
    return false;
  bool ok = BCryptHashData(hash, length ? bytes(data) : &nothing, static_cast<ULONG>(length), 0) == 0 &&
            BCryptFinishHash(hash, mac, HMAC_SHA256_BYTES, 0) == 0;
  // Reached after success and failure alike, so the hash object is released on both paths.
  BCryptDestroyHash(hash);
  return ok;
}

bool pbkdf2_sha256(const void* password, size_t password_length, const void* salt, size_t salt_length,
                   uint32_t iterations, uint8_t* out, size_t out_length) {
  BCRYPT_ALG_HANDLE provider = hmac_provider();
  if (!provider || iterations == 0 || password_length > 0xffffffffu || salt_length > 0xffffffffu ||
      out_length > 0xffffffffu)
    return false;
  static UCHAR nothing = 0;
  return BCryptDeriveKeyPBKDF2(provider, password_length ? bytes(password) : &nothing,
                               static_cast<ULONG>(password_length), salt_length ? bytes(salt) : &nothing,
                               static_cast<ULONG>(salt_length), iterations, out, static_cast<ULONG>(out_length),
                               0) == 0;
}

void crypto_wipe(void* data, size_t size) {
  // SecureZeroMemory is used because a plain memset before a buffer goes out of use may be
  // optimised away.
  if (data && size) SecureZeroMemory(data, size);
}

bool crypto_equal(const void* a, const void* b, size_t size) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t differ = 0;
  // Differences are gathered without leaving the loop: 0x0f against 0x0e sets bit 0, and no later
  // byte can clear it. The volatile reads keep the compiler from stopping early. Size 0 compares
  // equal.
  for (size_t i = 0; i < size; ++i) differ = static_cast<uint8_t>(differ | (x[i] ^ y[i]));
  return differ == 0;
}

bool crypto_random(void* out, size_t size) {
  // The null algorithm handle is valid only together with the system-preferred flag.
  return size <= 0xffffffffu && BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                                                BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

void crypto_thread_done() {}  // CNG keeps nothing per thread
