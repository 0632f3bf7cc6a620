// SHA-256 from the platform's cryptography: CNG (bcrypt) on Windows
// (sha256_win.cpp), OpenSSL natively (sha256_posix.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SHA256_BYTES = 32;

// The digest of `length` bytes; false when the platform could not make it.
bool sha256_digest(const void* data, size_t length, uint8_t digest[SHA256_BYTES]);

// A digest fed piece by piece (a file as it is read or received): made with
// sha256_begin, fed with sha256_update, ended with sha256_finish, which also
// frees it. sha256_abandon frees one that is not finished. Null from
// sha256_begin, and false from the others, when the platform could not.
struct Sha256State;
Sha256State* sha256_begin();
bool sha256_update(Sha256State* state, const void* data, size_t length);
bool sha256_finish(Sha256State* state, uint8_t digest[SHA256_BYTES]);
void sha256_abandon(Sha256State* state);

// A second digest that has been fed what `state` has (so that one file's
// digest can go on from a point it passed); null when the platform could not.
Sha256State* sha256_copy(const Sha256State* state);
