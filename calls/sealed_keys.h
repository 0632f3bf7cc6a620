// The keys of a level-4 or level-5 chat, made from the wrapped secret and
// bound to the whole exchange (the transcript): a key and nonce base per
// direction, a confirmation MAC per side, and the short code both users see.
#pragma once
#include <cstdint>

#include "calls/sealed_wire.h"
#include "platform/aead.h"

constexpr uint32_t SEALED_PBKDF2_ROUNDS = 100000;  // level 5: the password's stretching
constexpr uint32_t SEALED_CODE_RANGE = 100000000;  // eight digits, about 26.6 bits
constexpr int SEALED_CODE_TEXT = 10;               // "4821 7730" and its NUL

struct SealedDirection {
  uint8_t key[AEAD_KEY_BYTES];
  uint8_t iv[AEAD_NONCE_BYTES];
};

struct SealedKeys {
  SealedDirection offerer;  // what the requester sends
  SealedDirection answerer;
  uint8_t offerer_mac[SEALED_MAC_BYTES];  // the requester's proof that it holds the same keys
  uint8_t answerer_mac[SEALED_MAC_BYTES];
  uint32_t code;
};

// The digest that commits the requester to its nonce before the answer.
bool sealed_commitment(const uint8_t nonce[SEALED_NONCE_BYTES], uint8_t out[SEALED_NONCE_BYTES]);

// The transcript: the level, both messages as they travelled, the requester's
// nonce, and the digest of the call's greeting and call line (sealed_lines_digest).
bool sealed_transcript(int level, const uint8_t offer[SEALED_OFFER_BYTES], const uint8_t answer[SEALED_ANSWER_BYTES],
                       const uint8_t offer_nonce[SEALED_NONCE_BYTES], const uint8_t lines[32], uint8_t out[32]);

// The digest of a call's greeting and call line as they travelled (each
// with its length, two bytes, in front), which binds an exchange to them.
bool sealed_lines_digest(const char* greeting, int greeting_length, const char* line, int line_length, uint8_t out[32]);

// Every key from the secret and the transcript; at level 5 the password
// (stretched with PBKDF2, salted with the transcript) goes in too.
bool sealed_derive(int level, const uint8_t transcript[32], const uint8_t secret[SEALED_SECRET_BYTES],
                   const char* password, SealedKeys* keys);

// "dddd dddd".
void sealed_code_text(uint32_t code, char text[SEALED_CODE_TEXT]);
