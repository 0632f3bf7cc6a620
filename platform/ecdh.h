// Ephemeral ECDH on P-256 from the platform's cryptography: CNG (bcrypt) on
// Windows (ecdh_win.cpp), OpenSSL natively (ecdh_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ECDH_PUBLIC_BYTES = 65;  // an uncompressed point: 0x04, X, Y (big-endian)
constexpr int ECDH_PRIVATE_BYTES = 32;
constexpr int ECDH_SECRET_BYTES = 32;  // the shared X coordinate, big-endian

struct EcdhKey;

// A fresh key pair and its public point; null when the platform failed.
EcdhKey* ecdh_generate(uint8_t public_key[ECDH_PUBLIC_BYTES]);
// A key pair from a known private scalar and its point (for checks against
// published vectors).
EcdhKey* ecdh_import(const uint8_t private_key[ECDH_PRIVATE_BYTES], const uint8_t public_key[ECDH_PUBLIC_BYTES]);
// The shared secret with a peer's point; false for a point that is not on
// the curve or when the platform failed.
bool ecdh_derive(EcdhKey* key, const uint8_t peer_public[ECDH_PUBLIC_BYTES], uint8_t secret[ECDH_SECRET_BYTES]);
void ecdh_free(EcdhKey* key);
