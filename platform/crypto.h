// Keyed hashing, password stretching and wiping from the platform's
// cryptography: CNG (bcrypt) on Windows (crypto_win.cpp), OpenSSL natively
// (crypto_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int HMAC_SHA256_BYTES = 32;

// HMAC-SHA-256 of `length` bytes under `key`; false when the platform failed.
bool hmac_sha256(const void* key, size_t key_length, const void* data, size_t length, uint8_t mac[HMAC_SHA256_BYTES]);

// PBKDF2 with HMAC-SHA-256: `out_length` bytes from a password and a salt.
bool pbkdf2_sha256(const void* password, size_t password_length, const void* salt, size_t salt_length,
                   uint32_t iterations, uint8_t* out, size_t out_length);

// Overwrites a secret in a way the compiler keeps.
void crypto_wipe(void* data, size_t size);

// Compares in a time that does not depend on where the bytes differ.
bool crypto_equal(const void* a, const void* b, size_t size);

// Bytes from the platform's random generator.
bool crypto_random(void* out, size_t size);

// A thread that is about to end lets go of what the library keeps for it (its
// own random generator, natively), so that nothing of it outlives the thread
// while the program ends.
void crypto_thread_done();
