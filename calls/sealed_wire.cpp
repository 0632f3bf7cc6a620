// Writing and reading the fixed-size key messages of levels 4 and 5.
#include "calls/sealed_wire.h"

#include <cstring>

namespace {

// Returns the place just after what it wrote, so calls nest: the innermost field comes first in
// the message. get walks the same way when reading.
uint8_t* put(uint8_t* out, const uint8_t* bytes, size_t n) {
  memcpy(out, bytes, n);
  return out + n;
}

const uint8_t* get(const uint8_t* in, uint8_t* bytes, size_t n) {
  memcpy(bytes, in, n);
  return in + n;
}

// Any other byte, such as 2, makes the whole message unreadable; it is not taken as a refusal.
bool is_status(uint8_t status) { return status == SEALED_NO || status == SEALED_YES; }

}  // namespace

void sealed_offer_write(const SealedOffer& offer, uint8_t out[SEALED_OFFER_BYTES]) {
  out[0] = SEALED_VERSION;
  put(put(out + 1, offer.modulus, sizeof offer.modulus), offer.commitment, sizeof offer.commitment);
}

void sealed_answer_write(const SealedAnswer& answer, uint8_t out[SEALED_ANSWER_BYTES]) {
  out[0] = SEALED_VERSION;
  put(put(out + 1, answer.wrapped, sizeof answer.wrapped), answer.nonce, sizeof answer.nonce);
}

// No version byte here: the status stands first. A refusal is written at full size too, so the
// reader takes the same number of bytes whatever the outcome.
void sealed_finish_write(const SealedFinish& finish, uint8_t out[SEALED_FINISH_BYTES]) {
  out[0] = finish.status;
  put(put(out + 1, finish.nonce, sizeof finish.nonce), finish.mac, sizeof finish.mac);
}

void sealed_verdict_write(const SealedVerdict& verdict, uint8_t out[SEALED_VERDICT_BYTES]) {
  out[0] = verdict.status;
  put(out + 1, verdict.mac, sizeof verdict.mac);
}

bool sealed_offer_read(const uint8_t* in, size_t length, SealedOffer* offer) {
  // The length is tested first, so that in[0] and in[1] exist when they are looked at. in[1] is
  // the first byte of the modulus: 0x80 passes, 0x7F does not.
  if (length != SEALED_OFFER_BYTES || in[0] != SEALED_VERSION || !(in[1] & 0x80)) return false;
  get(get(in + 1, offer->modulus, sizeof offer->modulus), offer->commitment, sizeof offer->commitment);
  return true;
}

bool sealed_answer_read(const uint8_t* in, size_t length, SealedAnswer* answer) {
  // Only the size and version are judged here; the wrapped secret is copied out as it came.
  if (length != SEALED_ANSWER_BYTES || in[0] != SEALED_VERSION) return false;
  get(get(in + 1, answer->wrapped, sizeof answer->wrapped), answer->nonce, sizeof answer->nonce);
  return true;
}

bool sealed_finish_read(const uint8_t* in, size_t length, SealedFinish* finish) {
  // The MAC is not compared here: true means well formed, and a status of NO is read successfully
  // as well.
  if (length != SEALED_FINISH_BYTES || !is_status(in[0])) return false;
  finish->status = in[0];
  get(get(in + 1, finish->nonce, sizeof finish->nonce), finish->mac, sizeof finish->mac);
  return true;
}

bool sealed_verdict_read(const uint8_t* in, size_t length, SealedVerdict* verdict) {
  // On false the verdict is left untouched, so its fields count only after true.
  if (length != SEALED_VERDICT_BYTES || !is_status(in[0])) return false;
  verdict->status = in[0];
  get(in + 1, verdict->mac, sizeof verdict->mac);
  return true;
}
