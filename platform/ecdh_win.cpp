// ECDH on P-256 through CNG (bcrypt). Points travel as 0x04 X Y; CNG's blobs
// hold a header and X Y (and the scalar d for a private key). CNG hands the
// raw shared secret out least significant byte first: it is turned round.
#include <windows.h>

#include <bcrypt.h>

#include <cstring>

#include "platform/crypto.h"
#include "platform/ecdh.h"

// The headers give the raw-secret KDF only to builds for Windows 8 and later.
#ifndef BCRYPT_KDF_RAW_SECRET
#define BCRYPT_KDF_RAW_SECRET L"TRUNCATE"
#endif

struct EcdhKey {
  BCRYPT_KEY_HANDLE key;
};

namespace {

constexpr int COORD_BYTES = 32;

BCRYPT_ALG_HANDLE ecdh_provider() {
  static BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_ECDH_P256_ALGORITHM, nullptr, 0) != 0) h = nullptr;
    return h;
  }();
  return provider;
}

// A blob of the header, X, Y and (for a private key) d.
BCRYPT_KEY_HANDLE import_blob(const uint8_t* point, const uint8_t* scalar) {
  uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 3 * COORD_BYTES];
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob);
  header->dwMagic = scalar ? BCRYPT_ECDH_PRIVATE_P256_MAGIC : BCRYPT_ECDH_PUBLIC_P256_MAGIC;
  header->cbKey = COORD_BYTES;
  memcpy(blob + sizeof *header, point + 1, 2 * COORD_BYTES);
  if (scalar) memcpy(blob + sizeof *header + 2 * COORD_BYTES, scalar, COORD_BYTES);
  const ULONG size = static_cast<ULONG>(sizeof *header + (scalar ? 3 : 2) * COORD_BYTES);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (BCryptImportKeyPair(ecdh_provider(), nullptr, scalar ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB, &key, blob,
                          size, 0) != 0)
    key = nullptr;
  crypto_wipe(blob, sizeof blob);
  return key;
}

}  // namespace

EcdhKey* ecdh_generate(uint8_t public_key[ECDH_PUBLIC_BYTES]) {
  BCRYPT_ALG_HANDLE provider = ecdh_provider();
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!provider || BCryptGenerateKeyPair(provider, &key, 256, 0) != 0) return nullptr;
  uint8_t blob[sizeof(BCRYPT_ECCKEY_BLOB) + 2 * COORD_BYTES];
  ULONG size = 0;
  if (BCryptFinalizeKeyPair(key, 0) != 0 ||
      BCryptExportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, sizeof blob, &size, 0) != 0 || size != sizeof blob ||
      reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob)->cbKey != COORD_BYTES) {
    BCryptDestroyKey(key);
    return nullptr;
  }
  public_key[0] = 0x04;
  memcpy(public_key + 1, blob + sizeof(BCRYPT_ECCKEY_BLOB), 2 * COORD_BYTES);
  return new EcdhKey{key};
}

EcdhKey* ecdh_import(const uint8_t private_key[ECDH_PRIVATE_BYTES], const uint8_t public_key[ECDH_PUBLIC_BYTES]) {
  if (!ecdh_provider() || public_key[0] != 0x04) return nullptr;
  BCRYPT_KEY_HANDLE key = import_blob(public_key, private_key);
  return key ? new EcdhKey{key} : nullptr;
}

bool ecdh_derive(EcdhKey* key, const uint8_t peer_public[ECDH_PUBLIC_BYTES], uint8_t secret[ECDH_SECRET_BYTES]) {
  if (!key || !ecdh_provider() || peer_public[0] != 0x04) return false;
  BCRYPT_KEY_HANDLE peer = import_blob(peer_public, nullptr);
  if (!peer) return false;
  BCRYPT_SECRET_HANDLE agreed = nullptr;
  ULONG size = 0;
  uint8_t raw[ECDH_SECRET_BYTES];
  bool ok = BCryptSecretAgreement(key->key, peer, &agreed, 0) == 0 &&
            BCryptDeriveKey(agreed, BCRYPT_KDF_RAW_SECRET, nullptr, raw, sizeof raw, &size, 0) == 0 &&
            size == sizeof raw;
  if (agreed) BCryptDestroySecret(agreed);
  BCryptDestroyKey(peer);
  for (int i = 0; ok && i < ECDH_SECRET_BYTES; ++i) secret[i] = raw[ECDH_SECRET_BYTES - 1 - i];
  crypto_wipe(raw, sizeof raw);
  return ok;
}

void ecdh_free(EcdhKey* key) {
  if (!key) return;
  BCryptDestroyKey(key->key);
  delete key;
}
