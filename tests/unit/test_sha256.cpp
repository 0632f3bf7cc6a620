// The piecewise SHA-256: the published vectors, however the message is cut
// into pieces, and the same digest as the one-shot form for a long message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sha256.h"

namespace {

std::string hex(const uint8_t* digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < SHA256_BYTES; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

// The digest of `text` fed in pieces of `piece` bytes (0: all at once).
std::string piecewise(const std::string& text, size_t piece) {
  Sha256State* state = sha256_begin();
  if (!state) return "no state";
  size_t at = 0;
  do {
    const size_t n = piece == 0 ? text.size() - at : std::min(piece, text.size() - at);
    if (!sha256_update(state, text.data() + at, n)) {
      sha256_abandon(state);
      return "update failed";
    }
    at += n;
  } while (at < text.size());
  uint8_t digest[SHA256_BYTES];
  return sha256_finish(state, digest) ? hex(digest) : "finish failed";
}

}  // namespace

TEST(Sha256, PublishedVectorsWhateverThePieces) {
  struct Case {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases)
    for (size_t piece : {0, 1, 3, 63, 64, 65, 4096})
      EXPECT_EQ(piecewise(c.text, piece), c.digest) << c.text.size() << " bytes in pieces of " << piece;
}

TEST(Sha256, PiecewiseAgreesWithOneShot) {
  std::string text;
  for (int i = 0; i < 300000; ++i) text += static_cast<char>((i * 7919) & 0xff);
  uint8_t once[SHA256_BYTES];
  ASSERT_TRUE(sha256_digest(text.data(), text.size(), once));
  EXPECT_EQ(piecewise(text, 32767), hex(once));
}

TEST(Sha256, AbandonedStateIsFreedAndNullIsRefused) {
  Sha256State* state = sha256_begin();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(sha256_update(state, "x", 1));
  sha256_abandon(state);  // ASan reports a leak if it is not freed
  uint8_t digest[SHA256_BYTES];
  EXPECT_FALSE(sha256_update(nullptr, "x", 1));
  EXPECT_FALSE(sha256_finish(nullptr, digest));
}
