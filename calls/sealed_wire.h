// The key messages of privacy levels 4 and 5 between two copies that both
// announce CF_SEALED. Each has a fixed size, so a reader always knows how
// many bytes of the stream belong to it:
//
//   offer    after 0xFF 0xFB 0x84/0x85: version, the requester's RSA modulus,
//            the digest that commits it to its nonce
//   answer   after 0xFF 0xFD 0x84/0x85: version, the secret wrapped for that
//            modulus, the answerer's nonce
//   finish   requester: status, its nonce (now shown), its confirmation MAC
//   verdict  answerer: status, its confirmation MAC
//
// The requester's nonce is shown only after the answer, so neither end (nor
// anyone between them) can steer the short code the two users compare.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keywrap.h"

constexpr uint8_t SEALED_VERSION = 1;
constexpr int SEALED_NONCE_BYTES = 32;
constexpr int SEALED_MAC_BYTES = 32;
constexpr int SEALED_SECRET_BYTES = 32;

constexpr int SEALED_OFFER_BYTES = 1 + KEYWRAP_MODULUS_BYTES + SEALED_NONCE_BYTES;
constexpr int SEALED_ANSWER_BYTES = 1 + KEYWRAP_WRAPPED_BYTES + SEALED_NONCE_BYTES;
constexpr int SEALED_FINISH_BYTES = 1 + SEALED_NONCE_BYTES + SEALED_MAC_BYTES;
constexpr int SEALED_VERDICT_BYTES = 1 + SEALED_MAC_BYTES;
constexpr int SEALED_MESSAGE_MAX = SEALED_ANSWER_BYTES;

// finish and verdict status
constexpr uint8_t SEALED_NO = 0;  // refused, given up, or the other side's MAC did not match
constexpr uint8_t SEALED_YES = 1;

struct SealedOffer {
  uint8_t modulus[KEYWRAP_MODULUS_BYTES];
  uint8_t commitment[SEALED_NONCE_BYTES];
};

struct SealedAnswer {
  uint8_t wrapped[KEYWRAP_WRAPPED_BYTES];
  uint8_t nonce[SEALED_NONCE_BYTES];
};

struct SealedFinish {
  uint8_t status;
  uint8_t nonce[SEALED_NONCE_BYTES];
  uint8_t mac[SEALED_MAC_BYTES];
};

struct SealedVerdict {
  uint8_t status;
  uint8_t mac[SEALED_MAC_BYTES];
};

void sealed_offer_write(const SealedOffer& offer, uint8_t out[SEALED_OFFER_BYTES]);
void sealed_answer_write(const SealedAnswer& answer, uint8_t out[SEALED_ANSWER_BYTES]);
void sealed_finish_write(const SealedFinish& finish, uint8_t out[SEALED_FINISH_BYTES]);
void sealed_verdict_write(const SealedVerdict& verdict, uint8_t out[SEALED_VERDICT_BYTES]);

// Each reads exactly its message's size: false for another length, another
// version, a modulus without its top bit, or a status other than NO and YES.
bool sealed_offer_read(const uint8_t* in, size_t length, SealedOffer* offer);
bool sealed_answer_read(const uint8_t* in, size_t length, SealedAnswer* answer);
bool sealed_finish_read(const uint8_t* in, size_t length, SealedFinish* finish);
bool sealed_verdict_read(const uint8_t* in, size_t length, SealedVerdict* verdict);
