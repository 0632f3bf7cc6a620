// The digest pipe: the same digest whether hashed on a thread of its own or
// on the caller's, marks on the way that go on to the same digest, and a
// pipe given up half-way that lets everything go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filexfer/xfer_digest.h"

namespace {

std::string sample(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

std::string hex(const uint8_t* sum) {
  std::string out;
  char two[3];
  for (int i = 0; i < SHA256_BYTES; ++i) {
    snprintf(two, sizeof two, "%02x", sum[i]);
    out += two;
  }
  return out;
}

std::string whole(const std::string& data) {
  uint8_t sum[SHA256_BYTES];
  EXPECT_TRUE(sha256_digest(data.data(), data.size(), sum));
  return hex(sum);
}

// Puts `data` through a pipe in pieces of `piece` bytes.
void feed(DigestPipe* pipe, const std::string& data, size_t piece) {
  for (size_t at = 0; at < data.size(); at += piece) {
    char* b = pipe->buffer();
    ASSERT_NE(b, nullptr);
    const size_t n = data.size() - at < piece ? data.size() - at : piece;
    memcpy(b, data.data() + at, n);
    ASSERT_TRUE(pipe->put(b, n));
  }
}

TEST(FilexferDigest, ThreadedAndInlinePipesGiveThePlatformsDigest) {
  const std::string data = sample(13 * 1024 * 1024 + 77);
  for (bool threaded : {false, true}) {
    for (size_t piece : {size_t{1000}, DIGEST_PIECE}) {
      DigestPipe pipe;
      ASSERT_TRUE(pipe.begin(sha256_begin(), 0, threaded, threaded));
      feed(&pipe, data, piece);
      uint8_t sum[SHA256_BYTES];
      ASSERT_TRUE(pipe.finish(sum));
      EXPECT_EQ(hex(sum), whole(data)) << threaded << " " << piece;
    }
  }
}

TEST(FilexferDigest, MarksGoOnToTheWholeDigestAndOnlyTheLatestAreKept) {
  const std::string data = sample(41 * 1024 * 1024 + 5);
  DigestMarks marks;
  {
    DigestPipe pipe;
    ASSERT_TRUE(pipe.begin(sha256_begin(), 0, true, true));
    feed(&pipe, data.substr(0, 39 * 1024 * 1024), DIGEST_PIECE);
    pipe.keep_marks(&marks, 3, data.size(), 1234);
  }
  ASSERT_EQ(marks.marks.size(), DIGEST_MARKS);
  EXPECT_EQ(marks.marks.back().at, 36u << 20);
  uint64_t at = 0;
  EXPECT_EQ(marks.copy_before(3, data.size(), 1235, 30u << 20, &at), nullptr) << "the file changed since";
  EXPECT_EQ(marks.copy_before(2, data.size(), 1234, 30u << 20, &at), nullptr) << "another entry";
  EXPECT_EQ(marks.copy_before(3, data.size(), 1234, 3u << 20, &at), nullptr) << "no mark that early is kept";
  Sha256State* state = marks.copy_before(3, data.size(), 1234, (30u << 20) + 17, &at);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(at, 28u << 20);
  DigestPipe rest;
  ASSERT_TRUE(rest.begin(state, at, true, false));
  feed(&rest, data.substr(at), DIGEST_PIECE);
  uint64_t fed = 0;
  Sha256State* released = rest.release(&fed);
  EXPECT_EQ(fed, data.size());
  uint8_t sum[SHA256_BYTES];
  ASSERT_TRUE(sha256_finish(released, sum));
  EXPECT_EQ(hex(sum), whole(data));
}

TEST(FilexferDigest, APipeGivenUpHalfWayAndKeptDigestsLetEverythingGo) {
  const std::string data = sample(6 * 1024 * 1024);
  {
    DigestPipe pipe;
    ASSERT_TRUE(pipe.begin(sha256_begin(), 0, true, true));
    feed(&pipe, data, DIGEST_PIECE);  // pieces still waiting when it goes
  }
  DigestPipe pipe;
  ASSERT_TRUE(pipe.begin(sha256_begin(), 0, false, false));
  feed(&pipe, data, DIGEST_PIECE);
  uint64_t at = 0;
  digest_keep("/x/.vesk-partial-1", data.size(), 99, pipe.release(&at));
  EXPECT_EQ(digest_take("/x/.vesk-partial-1", data.size(), 98), nullptr) << "another time: not the same bytes";
  EXPECT_EQ(digest_take("/x/.vesk-partial-1", data.size(), 99), nullptr) << "a digest is taken once";
  for (int i = 0; i < 6; ++i) digest_keep("/y/" + std::to_string(i), 1, 1, sha256_begin());
  EXPECT_EQ(digest_take("/y/0", 1, 1), nullptr) << "the oldest went";
  Sha256State* kept = digest_take("/y/5", 1, 1);
  EXPECT_NE(kept, nullptr);
  sha256_abandon(kept);
}

}  // namespace
