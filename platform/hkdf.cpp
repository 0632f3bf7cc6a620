// HKDF-SHA-256: extract, then expand block by block, T(i) = HMAC(PRK, T(i-1) | info | i).
#include "platform/hkdf.h"

#include <cstring>

// Derives keys in two steps: hkdf_extract condenses input material into a fixed-size key, and
// hkdf_expand stretches that key into the requested length, bound to `info`. Both rest on
// hmac_sha256 and pass on its failure.
bool hkdf_extract(const uint8_t* salt, size_t salt_length, const uint8_t* ikm, size_t ikm_length,
                  uint8_t prk[HMAC_SHA256_BYTES]) {
  static const uint8_t zeros[HMAC_SHA256_BYTES] = {};
  if (!salt || salt_length == 0) {
    salt = zeros;
    salt_length = sizeof zeros;
  }
  return hmac_sha256(salt, salt_length, ikm, ikm_length, prk);
}

bool hkdf_expand(const uint8_t prk[HMAC_SHA256_BYTES], const uint8_t* info, size_t info_length, uint8_t* out,
                 size_t length) {
  // `block` is sized for HKDF_MAX_INFO, so longer info would overrun it.
  if (length > HKDF_MAX_OUTPUT || info_length > HKDF_MAX_INFO || (info_length && !info)) return false;
  uint8_t block[HMAC_SHA256_BYTES + HKDF_MAX_INFO + 1];
  uint8_t t[HMAC_SHA256_BYTES];
  size_t previous = 0;
  bool ok = true;
  for (size_t done = 0, i = 1; ok && done < length; ++i) {
    // `previous` is 0 in the first round, so the unset `t` is not read.
    memcpy(block, t, previous);
    if (info_length) memcpy(block + previous, info, info_length);
    block[previous + info_length] = static_cast<uint8_t>(i);
    ok = hmac_sha256(prk, HMAC_SHA256_BYTES, block, previous + info_length + 1, t);
    // For 42 bytes, the rounds take 32 and then 10.
    const size_t take = length - done < sizeof t ? length - done : sizeof t;
    if (ok) memcpy(out + done, t, take);
    done += take;
    previous = sizeof t;
  }
  crypto_wipe(block, sizeof block);
  // `t` holds derived key bytes, including any beyond those asked for.
  crypto_wipe(t, sizeof t);
  return ok;
}
