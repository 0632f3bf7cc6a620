// HKDF with SHA-256 (RFC 5869) over the platform's HMAC (platform/crypto.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/crypto.h"

constexpr size_t HKDF_MAX_OUTPUT = 255 * HMAC_SHA256_BYTES;
constexpr size_t HKDF_MAX_INFO = 256;

// PRK = HMAC(salt, ikm); an empty salt counts as 32 zero bytes.
bool hkdf_extract(const uint8_t* salt, size_t salt_length, const uint8_t* ikm, size_t ikm_length,
                  uint8_t prk[HMAC_SHA256_BYTES]);
// OKM of `length` bytes (at most HKDF_MAX_OUTPUT) from PRK and an info text
// of at most HKDF_MAX_INFO bytes.
bool hkdf_expand(const uint8_t prk[HMAC_SHA256_BYTES], const uint8_t* info, size_t info_length, uint8_t* out,
                 size_t length);
