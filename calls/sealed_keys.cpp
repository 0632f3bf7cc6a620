// Transcript, key schedule and short code of levels 4 and 5.
#include "calls/sealed_keys.h"

#include <cstdio>
#include <cstring>

#include "platform/crypto.h"
#include "platform/hkdf.h"
#include "platform/sha256.h"

namespace {

// Hashed with sizeof, so its closing NUL goes in as well and marks where the label ends. Both the
// commitment and the transcript start with it: a changed letter gives other digests, and two
// copies that differ here no longer agree on any key.
const char LABEL[] = "Vesk sealed chat 1";

// The name is the HKDF info, taken without its NUL. Different names draw unrelated bytes from one
// prk, so no two keys below may share a name.
bool expand(const uint8_t prk[HMAC_SHA256_BYTES], const char* what, uint8_t* out, size_t length) {
  return hkdf_expand(prk, reinterpret_cast<const uint8_t*>(what), strlen(what), out, length);
}

}  // namespace

bool sealed_commitment(const uint8_t nonce[SEALED_NONCE_BYTES], uint8_t out[SEALED_NONCE_BYTES]) {
  uint8_t text[sizeof LABEL + SEALED_NONCE_BYTES];
  memcpy(text, LABEL, sizeof LABEL);
  memcpy(text + sizeof LABEL, nonce, SEALED_NONCE_BYTES);
  return sha256_digest(text, sizeof text, out);
}

// Every field has a fixed size, so they are laid end to end without lengths and can be read in
// just one way. The level byte makes a level 4 and a level 5 exchange differ even when all the
// other bytes are equal.
bool sealed_transcript(int level, const uint8_t offer[SEALED_OFFER_BYTES], const uint8_t answer[SEALED_ANSWER_BYTES],
                       const uint8_t offer_nonce[SEALED_NONCE_BYTES], const uint8_t lines[32], uint8_t out[32]) {
  uint8_t text[sizeof LABEL + 1 + SEALED_OFFER_BYTES + SEALED_ANSWER_BYTES + SEALED_NONCE_BYTES + 32];
  uint8_t* p = text;
  memcpy(p, LABEL, sizeof LABEL);
  p += sizeof LABEL;
  *p++ = static_cast<uint8_t>(level);
  memcpy(p, offer, SEALED_OFFER_BYTES);
  p += SEALED_OFFER_BYTES;
  memcpy(p, answer, SEALED_ANSWER_BYTES);
  p += SEALED_ANSWER_BYTES;
  memcpy(p, offer_nonce, SEALED_NONCE_BYTES);
  p += SEALED_NONCE_BYTES;
  memcpy(p, lines, 32);
  return sha256_digest(text, sizeof text, out);
}

bool sealed_lines_digest(const char* greeting, int greeting_length, const char* line, int line_length,
                         uint8_t out[32]) {
  static const char LINES_LABEL[] = "Vesk call lines 1";
  Sha256State* digest = sha256_begin();
  if (!digest) return false;
  // Lengths go in most significant byte first: 300 becomes 1, 44. Without them "ab" followed by
  // "c" would hash the same as "a" followed by "bc", and bytes could move between greeting and
  // call line unnoticed.
  const uint8_t sizes[2][2] = {{static_cast<uint8_t>(greeting_length >> 8), static_cast<uint8_t>(greeting_length)},
                               {static_cast<uint8_t>(line_length >> 8), static_cast<uint8_t>(line_length)}};
  if (sha256_update(digest, LINES_LABEL, sizeof LINES_LABEL) && sha256_update(digest, sizes[0], 2) &&
      sha256_update(digest, greeting, static_cast<size_t>(greeting_length)) && sha256_update(digest, sizes[1], 2) &&
      sha256_update(digest, line, static_cast<size_t>(line_length)))
    return sha256_finish(digest, out);
  // Reached only when an update failed: the digest begun above still has to be given up.
  sha256_abandon(digest);
  return false;
}

// Extracts one prk with the transcript as salt, then expands it once per name, so a single changed
// byte in the exchange changes every key, both MACs and the code. The first step that fails stops
// the ones after it.
bool sealed_derive(int level, const uint8_t transcript[32], const uint8_t secret[SEALED_SECRET_BYTES],
                   const char* password, SealedKeys* keys) {
  uint8_t ikm[SEALED_SECRET_BYTES + 32];
  size_t ikm_length = SEALED_SECRET_BYTES;
  memcpy(ikm, secret, SEALED_SECRET_BYTES);
  bool ok = true;
  // Level 5 doubles the input from 32 to 64 bytes by adding the stretched password; level 4
  // ignores the password. A null password counts as an empty one.
  if (level == 5) {
    const char* pw = password ? password : "";
    ok = pbkdf2_sha256(pw, strlen(pw), transcript, 32, SEALED_PBKDF2_ROUNDS, ikm + SEALED_SECRET_BYTES, 32);
    ikm_length += 32;
  }
  uint8_t prk[HMAC_SHA256_BYTES];
  uint8_t code[4];
  ok = ok && hkdf_extract(transcript, 32, ikm, ikm_length, prk) &&
       expand(prk, "offerer key", keys->offerer.key, sizeof keys->offerer.key) &&
       expand(prk, "offerer iv", keys->offerer.iv, sizeof keys->offerer.iv) &&
       expand(prk, "answerer key", keys->answerer.key, sizeof keys->answerer.key) &&
       expand(prk, "answerer iv", keys->answerer.iv, sizeof keys->answerer.iv) &&
       expand(prk, "code", code, sizeof code);
  uint8_t mac_key[HMAC_SHA256_BYTES];
  // One buffer serves both MAC keys in turn, so the offerer's MAC has to be computed before the
  // answerer's key overwrites it.
  ok = ok && expand(prk, "offerer mac", mac_key, sizeof mac_key) &&
       hmac_sha256(mac_key, sizeof mac_key, transcript, 32, keys->offerer_mac) &&
       expand(prk, "answerer mac", mac_key, sizeof mac_key) &&
       hmac_sha256(mac_key, sizeof mac_key, transcript, 32, keys->answerer_mac);
  // Four bytes, most significant first, cut to eight digits: FF FF FF FF is 4294967295, which
  // leaves 94967295.
  const uint32_t value = (uint32_t{code[0]} << 24) | (uint32_t{code[1]} << 16) | (uint32_t{code[2]} << 8) | code[3];
  keys->code = value % SEALED_CODE_RANGE;
  crypto_wipe(ikm, sizeof ikm);
  crypto_wipe(prk, sizeof prk);
  crypto_wipe(mac_key, sizeof mac_key);
  // A failure halfway leaves some keys filled in; wiping the whole set keeps a caller from picking
  // up part of it.
  if (!ok) crypto_wipe(keys, sizeof *keys);
  return ok;
}

// Leading zeros are kept: 1234567 gives "0123 4567". The remainder taken first holds each half to
// four digits, so the text and its NUL fit in ten bytes.
void sealed_code_text(uint32_t code, char text[SEALED_CODE_TEXT]) {
  code %= SEALED_CODE_RANGE;
  snprintf(text, SEALED_CODE_TEXT, "%04u %04u", static_cast<unsigned>(code / 10000),
           static_cast<unsigned>(code % 10000));
}
