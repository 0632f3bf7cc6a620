// The steps of a sealed call that need no socket: the callee's half of the
// exchange and the opening of the other side's records, fed with the bytes as
// they come (no wait, no thread of its own). The greeter runs the callee's
// side of a sealed message or popnote call this way while its body comes;
// the blocking helpers of sealed_call.h feed the same steps from their socket.
#pragma once
#include <cstdint>

#include "calls/sealed_record.h"
#include "calls/sealed_wire.h"
#include "platform/sha256.h"

enum SealedStep {
  SEALED_STEP_MORE,    // every byte given was taken: more are needed
  SEALED_STEP_DONE,    // complete (what follows it was not taken)
  SEALED_STEP_FAILED,  // not an offer, a record that failed its check, or the platform failed
};

// A call's keys once the exchange is done, and the record being collected.
struct SealedSession {
  SealedStream send;     // what this side sends
  SealedStream receive;  // what the other side sends
  SealedReader reader;
  bool broken = false;  // a record failed its check: nothing opens from then on
};

// The digest of the greeting and the call line (`length` bytes) as they
// travelled, which binds the exchange to them.
bool sealed_call_lines(const char* greeting, const char* line, int length, uint8_t out[SHA256_BYTES]);

// Heap-made and released (keys wiped); nullptr without memory.
SealedSession* sealed_session_new();
void sealed_session_free(SealedSession* session);

// Both directions' keys from the secret and the exchange (the digest of the
// greeting and call line, the offer and the answer as they travelled): the
// caller sends under the offerer's direction, the callee under the answerer's.
bool sealed_session_start(SealedSession* session, bool caller, const uint8_t lines[SHA256_BYTES],
                          const uint8_t offer[SEALED_OFFER_BYTES], const uint8_t answer[SEALED_ANSWER_BYTES],
                          const uint8_t secret[SEALED_SECRET_BYTES]);

// Takes bytes of the other side's records until one is whole (*used of
// them) and opens it: DONE with its text in `text` (room for
// SEALED_RECORD_MAX) and its length in *text_length; MORE when every byte
// was taken and no record is whole yet; FAILED when a record failed its
// check (and from then on).
SealedStep sealed_session_open(SealedSession* session, const uint8_t* data, int length, int* used, uint8_t* text,
                               int* text_length);

// The callee's half of the exchange: the offer as it comes, bound to the
// greeting and the call line.
struct SealedCallee {
  uint8_t lines[SHA256_BYTES];
  uint8_t offer[SEALED_OFFER_BYTES];
  int have = 0;
};

// Starts with the greeting sent and the call line as received; false when
// the platform failed.
bool sealed_callee_start(SealedCallee* callee, const char* greeting, const char* line, int length);
// Takes bytes of the offer (*used of them, never beyond its end): MORE until
// it is whole, then DONE, or FAILED when it is not an offer.
SealedStep sealed_callee_feed(SealedCallee* callee, const uint8_t* data, int length, int* used);
// The offer is whole: a fresh secret wrapped for its key (a public-key
// operation, cheap) and a nonce make the answer to send, and the session's
// keys. False when the platform failed (the modulus is not a key's).
bool sealed_callee_answer(SealedCallee* callee, SealedSession* session, uint8_t answer[SEALED_ANSWER_BYTES]);
void sealed_callee_end(SealedCallee* callee);
