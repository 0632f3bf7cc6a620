// The platform's cryptography against published vectors, and the properties
// the chat relies on: fresh keys agree, an altered record is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/aead.h"
#include "platform/crypto.h"
#include "platform/ecdh.h"
#include "platform/hkdf.h"
#include "platform/keywrap.h"
#include "tests/unit/crypto_vectors.h"

using vectors::hex;

namespace {
// Gives each byte as two lower-case digits, high half first: 0x3c yields 3 from the shift and 12
// from the mask, so "3c". The results are compared as text, so the vectors have to be in lower
// case too.
std::string hex_of(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) (s += digits[p[i] >> 4]) += digits[p[i] & 15];
  return s;
}
}  // namespace

TEST(PlatformCrypto, HkdfMatchesRfc5869) {
  for (const auto& v : vectors::hkdf()) {
    SCOPED_TRACE(v.name);
    uint8_t prk[HMAC_SHA256_BYTES];
    ASSERT_TRUE(hkdf_extract(v.salt.data(), v.salt.size(), v.ikm.data(), v.ikm.size(), prk));
    EXPECT_EQ(hex_of(prk, sizeof prk), v.prk);
    // Two digits make one byte, so the expected text sets how much output is asked for: 84 digits
    // ask for 42 bytes.
    std::vector<uint8_t> okm(strlen(v.okm) / 2);
    ASSERT_TRUE(hkdf_expand(prk, v.info.data(), v.info.size(), okm.data(), okm.size()));
    EXPECT_EQ(hex_of(okm.data(), okm.size()), v.okm);
  }
}

TEST(PlatformCrypto, HkdfRefusesWhatRfc5869Forbids) {
  uint8_t prk[HMAC_SHA256_BYTES] = {};
  // One byte over the limit, so the buffer really has the room that each call is told of. The two
  // calls pin the limit from both sides: HKDF_MAX_OUTPUT is accepted, one more is refused.
  std::vector<uint8_t> out(HKDF_MAX_OUTPUT + 1);
  EXPECT_FALSE(hkdf_expand(prk, nullptr, 0, out.data(), out.size()));
  EXPECT_TRUE(hkdf_expand(prk, nullptr, 0, out.data(), HKDF_MAX_OUTPUT));
}

TEST(PlatformCrypto, AesGcmMatchesKnownVectorsAndRefusesAlteredRecords) {
  for (const auto& v : vectors::gcm()) {
    SCOPED_TRACE(v.name);
    auto key = hex(v.key), nonce = hex(v.nonce), aad = hex(v.aad), plain = hex(v.plain);
    AeadKey* k = aead_new(key.data());
    ASSERT_NE(k, nullptr);
    std::vector<uint8_t> sealed(plain.size()), back(plain.size());
    uint8_t tag[AEAD_TAG_BYTES];
    ASSERT_TRUE(aead_seal(k, nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(), sealed.data(), tag));
    EXPECT_EQ(hex_of(sealed.data(), sealed.size()), v.sealed);
    EXPECT_EQ(hex_of(tag, sizeof tag), v.tag);
    ASSERT_TRUE(aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag, back.data()));
    EXPECT_EQ(back, plain);
    // One flipped bit anywhere (text, tag, associated data, nonce) is refused.
    const struct {
      const char* what;
      std::vector<uint8_t>* bytes;
    } parts[] = {{"text", &sealed}, {"data", &aad}, {"nonce", &nonce}};
    // The entries point at the vectors themselves, so a flip changes what the next aead_open
    // reads, and a second XOR with the same 0x10 puts the byte back. Each round thus starts from a
    // good record and alters a single part.
    for (const auto& part : parts) {
      // Empty associated data has no byte to flip: index 0 would lie outside it.
      if (part.bytes->empty()) continue;
      SCOPED_TRACE(part.what);
      (*part.bytes)[part.bytes->size() / 2] ^= 0x10;
      EXPECT_FALSE(aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag, back.data()));
      (*part.bytes)[part.bytes->size() / 2] ^= 0x10;
    }
    // Text, data and nonce are whole again here, so the tag alone accounts for this refusal.
    tag[15] ^= 1;
    EXPECT_FALSE(aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), sealed.size(), tag, back.data()));
    // No empty texts: one platform would take any tag for them.
    EXPECT_FALSE(aead_seal(k, nonce.data(), aad.data(), aad.size(), plain.data(), 0, sealed.data(), tag));
    EXPECT_FALSE(aead_open(k, nonce.data(), aad.data(), aad.size(), sealed.data(), 0, tag, back.data()));
    aead_free(k);
  }
}

TEST(PlatformCrypto, Pbkdf2MatchesPublishedVectors) {
  for (const auto& v : vectors::pbkdf2()) {
    SCOPED_TRACE(v.name);
    std::vector<uint8_t> out(strlen(v.out) / 2);
    // Password and salt are measured with strlen, so a vector with a zero byte inside either would
    // be cut short there.
    ASSERT_TRUE(
        pbkdf2_sha256(v.password, strlen(v.password), v.salt, strlen(v.salt), v.iterations, out.data(), out.size()));
    EXPECT_EQ(hex_of(out.data(), out.size()), v.out);
  }
}

TEST(PlatformCrypto, EcdhMatchesTheNistVector) {
  const auto v = vectors::ecdh();
  auto own = hex(v.own), priv = hex(v.private_key), peer = hex(v.peer);
  EcdhKey* key = ecdh_import(priv.data(), own.data());
  ASSERT_NE(key, nullptr);
  uint8_t secret[ECDH_SECRET_BYTES];
  // Has to come before the flip below, which changes peer in place and leaves no good copy.
  ASSERT_TRUE(ecdh_derive(key, peer.data(), secret));
  EXPECT_EQ(hex_of(secret, sizeof secret), v.secret);
  // A point off the curve gives no secret.
  peer[40] ^= 1;
  EXPECT_FALSE(ecdh_derive(key, peer.data(), secret));
  ecdh_free(key);
}

TEST(PlatformCrypto, FreshKeyPairsAgreeOnOneSecret) {
  uint8_t pa[ECDH_PUBLIC_BYTES], pb[ECDH_PUBLIC_BYTES], sa[ECDH_SECRET_BYTES], sb[ECDH_SECRET_BYTES];
  EcdhKey* a = ecdh_generate(pa);
  EcdhKey* b = ecdh_generate(pb);
  ASSERT_TRUE(a && b);
  // Were both pairs the same, the secrets would match without showing that two different keys
  // agree.
  EXPECT_NE(memcmp(pa, pb, sizeof pa), 0);
  ASSERT_TRUE(ecdh_derive(a, pb, sa));
  ASSERT_TRUE(ecdh_derive(b, pa, sb));
  EXPECT_EQ(memcmp(sa, sb, sizeof sa), 0);
  ecdh_free(a);
  ecdh_free(b);
}

TEST(PlatformCrypto, KeywrapCarriesASecretToTheKeyHolderOnly) {
  uint8_t modulus[KEYWRAP_MODULUS_BYTES], other[KEYWRAP_MODULUS_BYTES];
  KeywrapKey* key = keywrap_generate(modulus);
  KeywrapKey* stranger = keywrap_generate(other);
  ASSERT_TRUE(key && stranger);
  // A set top bit in the first byte means the modulus uses its full length, with no leading zero
  // bits.
  EXPECT_TRUE(modulus[0] & 0x80);
  uint8_t secret[32], wrapped[KEYWRAP_WRAPPED_BYTES], back[32];
  ASSERT_TRUE(crypto_random(secret, sizeof secret));
  ASSERT_TRUE(keywrap_wrap(modulus, secret, sizeof secret, wrapped));
  // Both refusals get the unaltered wrapped bytes: first the wrong key, then the right key with
  // room for 31 of the 32 bytes. The full unwrap after them must still succeed.
  EXPECT_FALSE(keywrap_unwrap(stranger, wrapped, back, sizeof back));
  EXPECT_FALSE(keywrap_unwrap(key, wrapped, back, 31));
  ASSERT_TRUE(keywrap_unwrap(key, wrapped, back, sizeof back));
  EXPECT_EQ(memcmp(secret, back, sizeof back), 0);
  wrapped[100] ^= 4;
  EXPECT_FALSE(keywrap_unwrap(key, wrapped, back, sizeof back));
  keywrap_free(key);
  keywrap_free(stranger);
}
