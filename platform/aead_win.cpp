// AES-256-GCM through CNG (bcrypt): one AES provider in GCM mode for the
// process, one key object per key.
#include <windows.h>

#include <bcrypt.h>

#include "platform/aead.h"
#include "platform/crypto.h"

// Encrypts and authenticates records through CNG, with one GCM provider shared by the process and
// one key handle per AeadKey. aead_new makes the handle from that provider, and aead_free destroys
// it. For each record, describe gathers nonce, additional data and tag into the structure that
// BCryptEncrypt or BCryptDecrypt reads, so a record is handled in a single call. A nonce must not
// repeat for sealing under the same key.
struct AeadKey {
  BCRYPT_KEY_HANDLE key;
};

namespace {

BCRYPT_ALG_HANDLE gcm_provider() {
  // The static is initialised once, even when several threads arrive together. A failure is
  // remembered too: later calls get the same null and aead_new returns null.
  static BCRYPT_ALG_HANDLE provider = []() -> BCRYPT_ALG_HANDLE {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) return nullptr;
    // The chaining mode is set before any key is made, as keys take it from the provider. The size
    // is in bytes and includes the wide terminator.
    if (BCryptSetProperty(h, BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                          sizeof BCRYPT_CHAIN_MODE_GCM, 0) != 0) {
      BCryptCloseAlgorithmProvider(h, 0);
      h = nullptr;
    }
    return h;
  }();
  return provider;
}

// CNG declares its input buffers without const, so the cast is needed even where it only reads.
PUCHAR bytes(const void* p) { return static_cast<PUCHAR>(const_cast<void*>(p)); }

void describe(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO* info, const uint8_t* nonce, const uint8_t* aad, size_t aad_length,
              const uint8_t* tag) {
  // The macro clears the structure and fills in its size and version, so it must run before the
  // fields are set.
  BCRYPT_INIT_AUTH_MODE_INFO(*info);
  info->pbNonce = bytes(nonce);
  info->cbNonce = AEAD_NONCE_BYTES;
  info->pbAuthData = aad_length ? bytes(aad) : nullptr;
  info->cbAuthData = static_cast<ULONG>(aad_length);
  // The same field serves both ways: BCryptEncrypt writes the tag there, BCryptDecrypt reads the
  // one to compare.
  info->pbTag = bytes(tag);
  info->cbTag = AEAD_TAG_BYTES;
}

}  // namespace

AeadKey* aead_new(const uint8_t key[AEAD_KEY_BYTES]) {
  BCRYPT_ALG_HANDLE provider = gcm_provider();
  BCRYPT_KEY_HANDLE handle = nullptr;
  // With no buffer given for the key object, CNG allocates it and BCryptDestroyKey releases it.
  if (!provider || BCryptGenerateSymmetricKey(provider, &handle, nullptr, 0, bytes(key), AEAD_KEY_BYTES, 0) != 0)
    return nullptr;
  return new AeadKey{handle};
}

void aead_free(AeadKey* key) {
  if (!key) return;
  BCryptDestroyKey(key->key);
  delete key;
}

bool aead_seal(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* plain, size_t length, uint8_t* out, uint8_t tag[AEAD_TAG_BYTES]) {
  // CNG lengths are 32-bit ULONGs; a larger size would be shortened by the casts.
  if (!key || length == 0 || length > 0xffffffffu || aad_length > 0xffffffffu) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  describe(&info, nonce, aad, aad_length, tag);
  ULONG done = 0;
  // The IV arguments stay empty because GCM takes its nonce from `info`.
  return BCryptEncrypt(key->key, bytes(plain), static_cast<ULONG>(length), &info, nullptr, 0, out,
                       static_cast<ULONG>(length), &done, 0) == 0 &&
         done == length;
}

bool aead_open(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* sealed, size_t length, const uint8_t tag[AEAD_TAG_BYTES], uint8_t* out) {
  if (!key || length == 0 || length > 0xffffffffu || aad_length > 0xffffffffu) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  describe(&info, nonce, aad, aad_length, tag);
  ULONG done = 0;
  bool ok = BCryptDecrypt(key->key, bytes(sealed), static_cast<ULONG>(length), &info, nullptr, 0, out,
                          static_cast<ULONG>(length), &done, 0) == 0 &&
            done == length;
  // Output of a record that failed its check must not stay readable in the caller's buffer.
  if (!ok) crypto_wipe(out, length);
  return ok;
}
