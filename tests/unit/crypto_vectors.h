// Published test vectors for the platform's cryptography, shared by the
// native unit test and the Wine probe (tests/e2e/probe/crypto_probe_win.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vectors {

// Each pair of digits becomes one byte, so "f0f1" gives 0xf0, 0xf1. A leftover odd digit at the
// end is dropped silently, and a pair that doesn't start with a number makes std::stoi throw.
inline std::vector<uint8_t> hex(const char* text) {
  std::vector<uint8_t> out;
  for (const char* p = text; p[0] && p[1]; p += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// Counts from `from` up to but not including `to`: run(0x00, 0x50) is the 80 bytes 0x00 to 0x4f.
// The bounds are int because a run that ends with 0xff needs 0x100 as its end, which a byte can't
// hold.
inline std::vector<uint8_t> run(int from, int to) {
  std::vector<uint8_t> out;
  for (int i = from; i < to; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

// RFC 5869, appendix A, test cases 1-3 (SHA-256).
struct Hkdf {
  const char* name;
  // The inputs are ready bytes, while the expected results below stay hex text.
  std::vector<uint8_t> ikm, salt, info;
  const char* prk;
  // No field gives the output length; it follows from this text, two digits a byte: the 84 digits
  // of case 1 mean 42 bytes.
  const char* okm;
};

// Long values are split into adjacent literals that the compiler joins, even where a piece is a
// single digit. A comma between pieces would shift the later fields.
inline std::vector<Hkdf> hkdf() {
  return {
      {"RFC 5869 case 1", std::vector<uint8_t>(22, 0x0b), hex("000102030405060708090a0b0c"),
       hex("f0f1f2f3f4f5f6f7f8f9"), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"RFC 5869 case 2", run(0x00, 0x50), run(0x60, 0xb0), run(0xb0, 0x100),
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b"
       "8"
       "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"RFC 5869 case 3",
       std::vector<uint8_t>(22, 0x0b),
       {},
       {},
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
}

// The GCM specification's test cases 14 and 16 (AES-256).
struct Gcm {
  const char* name;
  // All hex, filled by position: as the types are alike, swapped values would still compile.
  // `sealed` is the ciphertext alone, with the tag kept apart.
  const char *key, *nonce, *aad, *plain, *sealed, *tag;
};

inline std::vector<Gcm> gcm() {
  return {
      {"GCM case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"GCM case 16", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
       "657ba637b39",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
       "0abcc9f662",
       "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
}

// PBKDF2-HMAC-SHA-256 as listed in RFC 7914, section 11.
struct Pbkdf2 {
  const char* name;
  // Literal characters, not hex like `out`; hex() would throw on "salt".
  const char *password, *salt;
  uint32_t iterations;
  const char* out;
};

inline std::vector<Pbkdf2> pbkdf2() {
  return {
      {"RFC 7914 passwd", "passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd"
       "5"
       "09112041d3a19783"},
      {"RFC 7914 Password", "Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d07"
       "8"
       "478f62b397f33c8d"},
  };
}

// NIST CAVS ECC CDH, P-256, COUNT = 0.
struct Ecdh {
  // `peer` and `own` are uncompressed points: 04, then x and y of 32 bytes each. `own` belongs to
  // `private_key`, and `secret` is only the shared point's x.
  const char *peer, *private_key, *own, *secret;
};

inline Ecdh ecdh() {
  return {
      "04700c48f77f56584c5cc632ca65640db91b6bacce3a4df6b42ce7cc838833d287db71e509e3fd9b060ddb20ba5c51dcc5948d46fbf64"
      "0dfe0441782cab85fa4ac",
      "7d7dc5f71eb29ddaf80d6214632eeae03d9058af1fb6d22ed80badb62bc1a534",
      "04ead218590119e8876b29146ff89ca61770c4edbbf97d38ce385ed281d8a6b23028af61281fd35e2fa7002523acc85a429cb06ee664832"
      "5389f59edfce1405141",
      "46fc62106420ff012e54a434fbdd2d25ccc5852060561e68040dd7778997bd7b"};
}

}  // namespace vectors
