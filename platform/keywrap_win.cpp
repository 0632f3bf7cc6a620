// RSA-OAEP key transport through CryptoAPI's enhanced RSA provider (CNG's
// RSA has no OAEP under the Wine this program is tested on). CryptoAPI keeps
// numbers least significant byte first: they are turned round at the edges.
#include <windows.h>

#include <wincrypt.h>

#include <cstring>

#include "platform/crypto.h"
#include "platform/keywrap.h"

struct KeywrapKey {
  HCRYPTPROV provider;
  HCRYPTKEY key;
};

namespace {

constexpr DWORD EXPONENT = 65537;

struct PublicBlob {
  BLOBHEADER header;
  RSAPUBKEY rsa;
  BYTE modulus[KEYWRAP_MODULUS_BYTES];
};

HCRYPTPROV open_provider() {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, MS_ENH_RSA_AES_PROV_A, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return 0;
  return provider;
}

void reverse(const uint8_t* in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = in[n - 1 - i];
}

}  // namespace

KeywrapKey* keywrap_generate(uint8_t modulus[KEYWRAP_MODULUS_BYTES]) {
  HCRYPTPROV provider = open_provider();
  HCRYPTKEY key = 0;
  PublicBlob blob;
  DWORD size = sizeof blob;
  if (!provider || !CryptGenKey(provider, CALG_RSA_KEYX, (KEYWRAP_MODULUS_BYTES * 8u) << 16, &key) ||
      !CryptExportKey(key, 0, PUBLICKEYBLOB, 0, reinterpret_cast<BYTE*>(&blob), &size) || size != sizeof blob ||
      blob.rsa.bitlen != KEYWRAP_MODULUS_BYTES * 8 || blob.rsa.pubexp != EXPONENT) {
    if (key) CryptDestroyKey(key);
    if (provider) CryptReleaseContext(provider, 0);
    return nullptr;
  }
  reverse(blob.modulus, modulus, KEYWRAP_MODULUS_BYTES);
  return new KeywrapKey{provider, key};
}

void keywrap_free(KeywrapKey* key) {
  if (!key) return;
  CryptDestroyKey(key->key);
  CryptReleaseContext(key->provider, 0);
  delete key;
}

bool keywrap_wrap(const uint8_t modulus[KEYWRAP_MODULUS_BYTES], const uint8_t* secret, size_t length,
                  uint8_t wrapped[KEYWRAP_WRAPPED_BYTES]) {
  if (length == 0 || length > KEYWRAP_SECRET_MAX || !(modulus[0] & 0x80)) return false;
  HCRYPTPROV provider = open_provider();
  if (!provider) return false;
  PublicBlob blob;
  blob.header = {PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_KEYX};
  blob.rsa = {0x31415352 /* "RSA1" */, KEYWRAP_MODULUS_BYTES * 8, EXPONENT};
  reverse(modulus, blob.modulus, KEYWRAP_MODULUS_BYTES);
  HCRYPTKEY key = 0;
  BYTE buffer[KEYWRAP_WRAPPED_BYTES];
  memcpy(buffer, secret, length);
  DWORD size = static_cast<DWORD>(length);
  bool ok = CryptImportKey(provider, reinterpret_cast<BYTE*>(&blob), sizeof blob, 0, 0, &key) &&
            CryptEncrypt(key, 0, TRUE, CRYPT_OAEP, buffer, &size, sizeof buffer) && size == KEYWRAP_WRAPPED_BYTES;
  if (ok) reverse(buffer, wrapped, KEYWRAP_WRAPPED_BYTES);
  crypto_wipe(buffer, sizeof buffer);
  if (key) CryptDestroyKey(key);
  CryptReleaseContext(provider, 0);
  return ok;
}

bool keywrap_unwrap(KeywrapKey* key, const uint8_t wrapped[KEYWRAP_WRAPPED_BYTES], uint8_t* secret, size_t length) {
  if (!key || length == 0 || length > KEYWRAP_SECRET_MAX) return false;
  BYTE buffer[KEYWRAP_WRAPPED_BYTES];
  reverse(wrapped, buffer, KEYWRAP_WRAPPED_BYTES);
  DWORD size = KEYWRAP_WRAPPED_BYTES;
  bool ok = CryptDecrypt(key->key, 0, TRUE, CRYPT_OAEP, buffer, &size) && size == length;
  if (ok) memcpy(secret, buffer, length);
  crypto_wipe(buffer, sizeof buffer);
  return ok;
}
