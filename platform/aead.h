// AES-256-GCM from the platform's cryptography: CNG (bcrypt) on Windows
// (aead_win.cpp), OpenSSL natively (aead_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int AEAD_KEY_BYTES = 32;
constexpr int AEAD_NONCE_BYTES = 12;
constexpr int AEAD_TAG_BYTES = 16;

// A key object, made once per direction so that each record costs only its
// own work. One thread at a time uses it.
struct AeadKey;

AeadKey* aead_new(const uint8_t key[AEAD_KEY_BYTES]);
void aead_free(AeadKey* key);

// Both take at least one byte of text: the GCM of the Wine this program is
// tested on neither tags nor checks an empty text.
//
// Encrypts `length` bytes into `out` (the same length) and makes the tag.
bool aead_seal(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* plain, size_t length, uint8_t* out, uint8_t tag[AEAD_TAG_BYTES]);
// Checks the tag and decrypts into `out`; false, with `out` wiped, when the
// record was altered or not made under this key.
bool aead_open(AeadKey* key, const uint8_t nonce[AEAD_NONCE_BYTES], const uint8_t* aad, size_t aad_length,
               const uint8_t* sealed, size_t length, const uint8_t tag[AEAD_TAG_BYTES], uint8_t* out);
