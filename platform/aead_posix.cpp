// AES-256-GCM through OpenSSL's EVP interface: one cipher context per key,
// given the key once and a fresh nonce per record.
#include <openssl/evp.h>

#include "platform/aead.h"
#include "platform/crypto.h"

// Encrypts and authenticates records with AES-256-GCM, keeping two cipher contexts per key, one
// for each direction of work. aead_new loads the key into both; each later call passes only a
// nonce, which restarts the context for one record. Additional data goes in before the text, and
// the tag comes last. Because a call changes its context, one key object cannot serve two threads
// at once, and a nonce must not repeat for sealing under the same key.
struct AeadKey {
  EVP_CIPHER_CTX* seal;
  EVP_CIPHER_CTX* open;
};

namespace {

EVP_CIPHER_CTX* context(const uint8_t* key, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The nonce stays null here and follows with each record; GCM's default nonce length in OpenSSL
  // is 12 bytes, which AEAD_NONCE_BYTES matches.
  if (ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nullptr, encrypt ? 1 : 0) == 1) return ctx;
  EVP_CIPHER_CTX_free(ctx);
  return nullptr;
}

bool add_aad(EVP_CIPHER_CTX* ctx, const uint8_t* aad, size_t length) {
  int n = 0;
  // A null output pointer tells OpenSSL that these bytes are authenticated but not encrypted.
  return length == 0 || EVP_CipherUpdate(ctx, nullptr, &n, aad, static_cast<int>(length)) == 1;
}

}  // namespace

AeadKey* aead_new(const uint8_t key[AEAD_KEY_BYTES]) {
  EVP_CIPHER_CTX* seal = context(key, true);
  EVP_CIPHER_CTX* open = context(key, false);
  if (seal && open) return new AeadKey{seal, open};
  // One of the two may have been made; freeing a null context does nothing.
  EVP_CIPHER_CTX_free(seal);
  EVP_CIPHER_CTX_free(open);
  return nullptr;
}

void aead_free(AeadKey* key) {
  if (!key) return;
  EVP_CIPHER_CTX_free(key->seal);
  EVP_CIPHER_CTX_free(key->open);
  delete key;
}

bool aead_seal(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* plain, size_t length, uint8_t* out, uint8_t tag[AEAD_TAG_BYTES]) {
  // EVP takes lengths as int, so larger sizes are refused before the casts.
  if (!key || length == 0 || length > 0x7fffffff || aad_length > 0x7fffffff) return false;
  EVP_CIPHER_CTX* ctx = key->seal;
  int n = 0;
  int last = 0;
  // The tag can be fetched only after EVP_CipherFinal_ex has completed it.
  return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nonce, 1) == 1 && add_aad(ctx, aad, aad_length) &&
         EVP_CipherUpdate(ctx, out, &n, plain, static_cast<int>(length)) == 1 &&
         EVP_CipherFinal_ex(ctx, out + n, &last) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, AEAD_TAG_BYTES, tag) == 1;
}

bool aead_open(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* sealed, size_t length, const uint8_t tag[AEAD_TAG_BYTES], uint8_t* out) {
  if (!key || length == 0 || length > 0x7fffffff || aad_length > 0x7fffffff) return false;
  EVP_CIPHER_CTX* ctx = key->open;
  int n = 0;
  int last = 0;
  // The expected tag must be set before EVP_CipherFinal_ex, the step that compares it.
  bool ok = EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, nonce, 0) == 1 && add_aad(ctx, aad, aad_length) &&
            EVP_CipherUpdate(ctx, out, &n, sealed, static_cast<int>(length)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, AEAD_TAG_BYTES, const_cast<uint8_t*>(tag)) == 1 &&
            EVP_CipherFinal_ex(ctx, out + n, &last) == 1;
  // EVP_CipherUpdate writes plaintext before the tag is checked, so a failed record's output must
  // be erased.
  if (!ok) crypto_wipe(out, length);
  return ok;
}
