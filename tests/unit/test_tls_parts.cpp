// The small parts of the TLS layer: SHA-256 against published vectors,
// fingerprints as people write them, the reason texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/fingerprint.h"
#include "platform/sha256.h"
#include "platform/tls_hello.h"
#include "platform/tls_reason.h"

namespace {

// The high half of each byte comes first: 0xba gives 'b', then 'a'. The digits are lower case, as
// in the expected digests.
std::string hex_of(const uint8_t* bytes, int count) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += DIGITS[bytes[i] >> 4];
    out += DIGITS[bytes[i] & 15];
  }
  return out;
}

TEST(Sha256, MatchesThePublishedVectors) {
  // The lengths try the padding, which takes at least 9 bytes of a 64-byte block. The 56-byte
  // input needs 65 and so spills into a second block; a million bytes fill 15625 blocks exactly,
  // and the padding gets one of its own.
  const struct {
    std::string input;
    const char* digest;
  } vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& v : vectors) {
    uint8_t digest[SHA256_BYTES];
    // Fatal on failure, because `digest` is not initialised and would be compared with unknown
    // content.
    ASSERT_TRUE(sha256_digest(v.input.data(), v.input.size(), digest));
    EXPECT_EQ(hex_of(digest, SHA256_BYTES), v.digest) << v.input.size() << " bytes";
  }
}

// The digest of "abc" from the vectors above. ABC_COLONS holds the same 32 bytes, so each accepted
// form below must parse to this text.
const char ABC_HEX[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char ABC_COLONS[] =
    "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD";

TEST(Fingerprint, ReadsTheFormsPeopleWriteAndNothingElse) {
  const std::string colons = ABC_COLONS;
  std::string spaces = colons, dashes = colons;
  for (char& c : spaces) c = c == ':' ? ' ' : c;
  for (char& c : dashes) c = c == ':' ? '-' : c;
  // The refused texts are each one step away from a good one. 62 digits are 31 pairs; cutting
  // three characters from the colon form takes off ":AD"; "B:A" moves the first separator into the
  // first pair.
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {ABC_HEX, true},
      {colons, true},
      {spaces, true},
      {dashes, true},
      {"  " + colons + " ", true},
      {std::string(ABC_HEX).substr(0, 62), false},     // too short
      {std::string(ABC_HEX) + "00", false},            // too long
      {colons.substr(0, colons.size() - 3), false},    // one pair missing
      {colons + ":", false},                           // a separator at the end
      {":" + colons, false},                           // ... or the start
      {"B:A" + colons.substr(2), false},               // inside a pair
      {"BA::78" + colons.substr(5), false},            // two in a row
      {"ZZ" + std::string(ABC_HEX).substr(2), false},  // not hexadecimal
      {"", false},
  };
  for (const auto& c : cases) {
    uint8_t digest[SHA256_BYTES] = {};
    EXPECT_EQ(fingerprint_parse(c.text.c_str(), digest), c.ok) << "\"" << c.text << "\"";
    // The digest is checked only after a success; what a refusal leaves in it is not laid down
    // here.
    if (c.ok) {
      EXPECT_EQ(hex_of(digest, SHA256_BYTES), ABC_HEX);
    }
  }
  uint8_t digest[SHA256_BYTES];
  EXPECT_FALSE(fingerprint_parse(nullptr, digest));
}

TEST(Fingerprint, WritesUpperCaseWithColons) {
  uint8_t digest[SHA256_BYTES];
  ASSERT_TRUE(fingerprint_parse(ABC_HEX, digest));
  // The text takes 64 digits, 31 colons and the closing NUL, 96 bytes in all.
  char text[FINGERPRINT_TEXT_CAPACITY];
  fingerprint_format(digest, text);
  EXPECT_STREQ(text, ABC_COLONS);
}

TEST(TlsReason, NamesTheServerAndAddsTheDetailOrFingerprintWhereTheyHelp) {
  // The rows show which extra goes with which result: the fingerprint is added for TLS_UNTRUSTED,
  // the detail in brackets for TLS_HANDSHAKE_FAILED, and neither for TLS_EXPIRED or TLS_CLOSED. A
  // null or empty extra leaves no trace, not even empty brackets.
  const struct {
    TlsResult result;
    const char* detail;
    const char* fingerprint;
    const char* text;
  } cases[] = {
      {TLS_OK, "x", "AB", ""},
      {TLS_UNTRUSTED, "x", "AB:CD",
       "The certificate of mail.example.org is not trusted: it was issued by an unknown authority. "
       "Its SHA-256 fingerprint is AB:CD."},
      {TLS_UNTRUSTED, nullptr, "",
       "The certificate of mail.example.org is not trusted: it was issued by an unknown authority."},
      {TLS_EXPIRED, "x", "AB:CD",
       "The certificate of mail.example.org is not trusted: it has expired or is not valid yet."},
      {TLS_HANDSHAKE_FAILED, "no shared cipher", "AB",
       "The secure connection to mail.example.org failed (no shared cipher)."},
      {TLS_HANDSHAKE_FAILED, "", nullptr, "The secure connection to mail.example.org failed."},
      {TLS_CLOSED, "x", nullptr, "mail.example.org closed the connection."},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that the TLS_OK row proves the buffer is emptied and not just left
    // alone.
    char why[300] = "untouched";
    tls_reason_text(c.result, "mail.example.org", c.detail, c.fingerprint, why, sizeof why);
    EXPECT_STREQ(why, c.text);
  }
}

TEST(TlsReason, ALongTextIsCutToTheBuffer) {
  // Room for 19 characters and the NUL, so the text stops inside "connection". The 4 bytes of
  // `tiny` hold just "The".
  char why[20];
  tls_reason_text(TLS_HANDSHAKE_FAILED, "mail.example.org", "a detail", nullptr, why, sizeof why);
  EXPECT_STREQ(why, "The secure connecti");
  char tiny[4];
  tls_reason_text(TLS_UNTRUSTED, "x", nullptr, "AB:CD", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "The");
}

TEST(TlsHello, TellsTheVersionAServerHelloPicked) {
  // The lengths are given because the bytes contain NULs, at which a string made from the bare
  // literal would end. The version is read from bytes 9 and 10, after the 5-byte record header,
  // the message type and its 3-byte length. The first row shows that the header's own version does
  // not count: it says 0x0303, yet the answer is 0x0302. The record of length 5 is refused because
  // type, length and version need 6.
  const struct {
    std::string bytes;
    int version;
  } cases[] = {
      {std::string("\x16\x03\x03\x00\x31\x02\x00\x00\x2d\x03\x02", 11), 0x0302},  // TLS 1.1
      {std::string("\x16\x03\x01\x00\x31\x02\x00\x00\x2d\x03\x01", 11), 0x0301},  // TLS 1.0
      {std::string("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03\x03\xaa", 12), 0x0303},
      {std::string("\x16\x03\x03\x00\x7a\x02\x00\x00\x76\x03", 10), 0},      // cut short
      {std::string("\x16\x03\x03\x00\x7a\x01\x00\x00\x76\x03\x03", 11), 0},  // a client hello
      {std::string("\x15\x03\x03\x00\x02\x02\x46\x00\x00\x00\x00", 11), 0},  // an alert
      {std::string("\x16\x03\x03\x00\x05\x02\x00\x00\x76\x03\x03", 11), 0},  // a record too short for it
      {std::string("\x16\x02\x00\x00\x31\x02\x00\x00\x2d\x02\x00", 11), 0},  // SSL 2 framing
      {"220 mail.example.org ESMTP\r\n", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tls_hello_version(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size())),
              c.version)
        << c.bytes.size() << " bytes";
  }
  // The length is enough for a hello, so it is the null pointer alone that must give 0.
  EXPECT_EQ(tls_hello_version(nullptr, 20), 0);
}

}  // namespace
