// SHA-256 from the platform's cryptography: CNG (bcrypt) on Windows
// (sha256_win.cpp), OpenSSL natively (sha256_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SHA256_BYTES = 32;

// The digest of `length` bytes; false when the platform could not make it.
bool sha256_digest(const void* data, size_t length, uint8_t digest[SHA256_BYTES]);
