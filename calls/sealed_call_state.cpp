// The exchange and the records of a sealed call, without a socket; see
// sealed_call_state.h.
#include "calls/sealed_call_state.h"

#include <cstring>
#include <new>

#include "calls/sealed_keys.h"
#include "platform/crypto.h"
#include "platform/keywrap.h"

namespace {

// Hashed with its closing zero, 19 bytes in all. Both ends must use the same text, or they derive
// different keys.
const char LABEL[] = "Vesk sealed call 1";
constexpr size_t GREETING_MAX = 1024;  // a greeting line is read into at most this much

// Every part has a fixed size, so they are joined without lengths or separators and still cannot
// be read two ways.
bool transcript(const uint8_t lines[SHA256_BYTES], const uint8_t* offer, const uint8_t* answer,
                uint8_t out[SHA256_BYTES]) {
  uint8_t text[sizeof LABEL + SHA256_BYTES + SEALED_OFFER_BYTES + SEALED_ANSWER_BYTES];
  uint8_t* p = text;
  memcpy(p, LABEL, sizeof LABEL);
  p += sizeof LABEL;
  memcpy(p, lines, SHA256_BYTES);
  p += SHA256_BYTES;
  memcpy(p, offer, SEALED_OFFER_BYTES);
  p += SEALED_OFFER_BYTES;
  memcpy(p, answer, SEALED_ANSWER_BYTES);
  return sha256_digest(text, sizeof text, out);
}

}  // namespace

SealedSession* sealed_session_new() { return new (std::nothrow) SealedSession; }

// Takes null. The reader may hold part of a record, so its bytes are wiped before the memory is
// given back.
void sealed_session_free(SealedSession* session) {
  if (!session) return;
  sealed_stream_end(&session->send);
  sealed_stream_end(&session->receive);
  crypto_wipe(session->reader.bytes, sizeof session->reader.bytes);
  delete session;
}

// Both ends derive the same pair of keys. The caller sends with the offerer's and receives with
// the answerer's, the callee the other way round, so each send stream matches the far receive
// stream.
bool sealed_session_start(SealedSession* session, bool caller, const uint8_t lines[SHA256_BYTES],
                          const uint8_t offer[SEALED_OFFER_BYTES], const uint8_t answer[SEALED_ANSWER_BYTES],
                          const uint8_t secret[SEALED_SECRET_BYTES]) {
  uint8_t digest[SHA256_BYTES];
  SealedKeys keys;
  bool ok = transcript(lines, offer, answer, digest) && sealed_derive(4, digest, secret, nullptr, &keys) &&
            sealed_stream_start(&session->send, caller ? keys.offerer : keys.answerer) &&
            sealed_stream_start(&session->receive, caller ? keys.answerer : keys.offerer);
  crypto_wipe(&keys, sizeof keys);
  crypto_wipe(digest, sizeof digest);
  return ok;
}

SealedStep sealed_session_open(SealedSession* session, const uint8_t* data, int length, int* used, uint8_t* text,
                               int* text_length) {
  *used = 0;
  *text_length = 0;
  // A failed record ends the session for good: later calls take nothing and fail again.
  if (session->broken) return SEALED_STEP_FAILED;
  const SealedReadResult r = sealed_read(&session->reader, &session->receive, data, length, used, text, text_length);
  if (r == SEALED_BROKEN) {
    session->broken = true;
    return SEALED_STEP_FAILED;
  }
  return r == SEALED_RECORD ? SEALED_STEP_DONE : SEALED_STEP_MORE;
}

// A greeting longer than 1,024 bytes counts only by its first 1,024. Both ends must pass identical
// bytes, or the derived keys differ.
bool sealed_call_lines(const char* greeting, const char* line, int length, uint8_t out[SHA256_BYTES]) {
  return sealed_lines_digest(greeting, static_cast<int>(strnlen(greeting, GREETING_MAX)), line, length, out);
}

bool sealed_callee_start(SealedCallee* callee, const char* greeting, const char* line, int length) {
  callee->have = 0;
  return sealed_call_lines(greeting, line, length, callee->lines);
}

// Collects the offer over several calls and takes only what is still missing: with 10 bytes to go
// and 25 given, `used` is 10 and the other 15 stay with the feeder.
SealedStep sealed_callee_feed(SealedCallee* callee, const uint8_t* data, int length, int* used) {
  int take = SEALED_OFFER_BYTES - callee->have;
  if (take > length) take = length;
  // A negative count would become a huge size in memcpy.
  if (take < 0) take = 0;
  memcpy(callee->offer + callee->have, data, static_cast<size_t>(take));
  callee->have += take;
  *used = take;
  if (callee->have < SEALED_OFFER_BYTES) return SEALED_STEP_MORE;
  SealedOffer offer;
  // Only checks the offer; sealed_callee_answer reads it again from the kept bytes.
  return sealed_offer_read(callee->offer, sizeof callee->offer, &offer) ? SEALED_STEP_DONE : SEALED_STEP_FAILED;
}

bool sealed_callee_answer(SealedCallee* callee, SealedSession* session, uint8_t answer_bytes[SEALED_ANSWER_BYTES]) {
  SealedOffer offer;
  SealedAnswer answer;
  uint8_t secret[SEALED_SECRET_BYTES];
  bool ok = callee->have == SEALED_OFFER_BYTES && sealed_offer_read(callee->offer, sizeof callee->offer, &offer) &&
            crypto_random(secret, sizeof secret) && crypto_random(answer.nonce, sizeof answer.nonce) &&
            keywrap_wrap(offer.modulus, secret, sizeof secret, answer.wrapped);
  if (ok) {
    // Written out first, because the transcript hashes the answer's bytes as they are sent.
    sealed_answer_write(answer, answer_bytes);
    ok = sealed_session_start(session, false, callee->lines, callee->offer, answer_bytes, secret);
  }
  crypto_wipe(secret, sizeof secret);
  return ok;
}

void sealed_callee_end(SealedCallee* callee) { crypto_wipe(callee, sizeof *callee); }
