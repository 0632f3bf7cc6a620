// Key transport with an ephemeral RSA-2048 key pair and OAEP padding (SHA-1,
// as the Windows providers offer it) from the platform's cryptography:
// CryptoAPI's enhanced RSA provider on Windows (keywrap_win.cpp), OpenSSL
// natively (keywrap_posix.cpp). The modulus and the wrapped secret travel
// most significant byte first; the public exponent is always 65537.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int KEYWRAP_MODULUS_BYTES = 256;
constexpr int KEYWRAP_WRAPPED_BYTES = 256;
constexpr int KEYWRAP_SECRET_MAX = 64;

struct KeywrapKey;

// A fresh key pair and its modulus; null when the platform failed.
KeywrapKey* keywrap_generate(uint8_t modulus[KEYWRAP_MODULUS_BYTES]);
void keywrap_free(KeywrapKey* key);
// Wraps `length` bytes (at most KEYWRAP_SECRET_MAX) for the holder of a modulus.
bool keywrap_wrap(const uint8_t modulus[KEYWRAP_MODULUS_BYTES], const uint8_t* secret, size_t length,
                  uint8_t wrapped[KEYWRAP_WRAPPED_BYTES]);
// Unwraps a secret of exactly `length` bytes; false for anything else.
bool keywrap_unwrap(KeywrapKey* key, const uint8_t wrapped[KEYWRAP_WRAPPED_BYTES], uint8_t* secret, size_t length);
