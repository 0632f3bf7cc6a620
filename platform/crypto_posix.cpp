// HMAC, PBKDF2 and wiping through OpenSSL.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "platform/crypto.h"

// Wraps OpenSSL's one-shot HMAC and PBKDF2, its cleansing, constant-time comparison and random
// generator, turning their results into bool. The functions share no state of their own, so no
// order of calls is needed, except that crypto_thread_done belongs at the end of a thread.
bool hmac_sha256(const void* key, size_t key_length, const void* data, size_t length, uint8_t mac[HMAC_SHA256_BYTES]) {
  static const uint8_t nothing = 0;
  unsigned int size = 0;
  // An empty key or text is given the address of a real byte, so that a null pointer from the
  // caller does not reach HMAC.
  const void* k = key_length ? key : &nothing;
  const auto* d = length ? static_cast<const unsigned char*>(data) : &nothing;
  return HMAC(EVP_sha256(), k, static_cast<int>(key_length), d, length, mac, &size) != nullptr &&
         size == HMAC_SHA256_BYTES;
}

bool pbkdf2_sha256(const void* password, size_t password_length, const void* salt, size_t salt_length,
                   uint32_t iterations, uint8_t* out, size_t out_length) {
  // OpenSSL takes these lengths as int, and zero iterations would stretch nothing.
  if (iterations == 0 || password_length > 0x7fffffff || salt_length > 0x7fffffff || out_length > 0x7fffffff)
    return false;
  return PKCS5_PBKDF2_HMAC(static_cast<const char*>(password), static_cast<int>(password_length),
                           static_cast<const unsigned char*>(salt), static_cast<int>(salt_length),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out_length), out) == 1;
}

void crypto_wipe(void* data, size_t size) {
  if (data && size) OPENSSL_cleanse(data, size);
}

bool crypto_equal(const void* a, const void* b, size_t size) { return CRYPTO_memcmp(a, b, size) == 0; }

bool crypto_random(void* out, size_t size) {
  // RAND_bytes returns 1 on success; with false, `out` must not be used as random.
  return size <= 0x7fffffff && RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

void crypto_thread_done() { OPENSSL_thread_stop(); }
