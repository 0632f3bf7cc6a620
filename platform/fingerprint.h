// Certificate fingerprints as people write them: 32 bytes of SHA-256 in
// hexadecimal, the pairs optionally parted by colons, spaces or dashes.
#pragma once
#include <cstdint>

#include "platform/sha256.h"

// "AB:CD:..": 95 characters and the terminator.
constexpr int FINGERPRINT_TEXT_CAPACITY = SHA256_BYTES * 3;

// Reads a fingerprint; false unless the text holds exactly 64 hexadecimal
// digits (either case) and nothing but separators between pairs of them.
bool fingerprint_parse(const char* text, uint8_t digest[SHA256_BYTES]);

// Writes "AB:CD:..." (upper case, colons) into `text` (at least
// FINGERPRINT_TEXT_CAPACITY bytes).
void fingerprint_format(const uint8_t digest[SHA256_BYTES], char* text);
