// Judging request heads as their bytes arrive, in any pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "web/http_head.h"

namespace {

struct Judged {
  HttpHeadState state;
  // Stays 0 unless the verdict is HTTP_HEAD_COMPLETE, so rows without a whole head expect 0.
  size_t head_length;
  bool ends_request;  // what the client's end would make of it
};

// Feeds `text` in pieces of `piece` bytes into a buffer of `capacity`, as
// the collector does, and stops at the first verdict.
Judged feed(const std::string& text, size_t piece, size_t capacity) {
  std::string buffer(capacity, '\0');
  HttpHeadScan scan;
  http_head_start(&scan);
  size_t length = 0;
  HttpHeadState state = HTTP_HEAD_MORE;
  while (length < text.size() && state == HTTP_HEAD_MORE) {
    // One byte of the buffer is kept for the terminator, so a capacity of 128 takes at most 127
    // bytes. Once those are in, n would be 0 and the loop would never end, so it relies on
    // http_head_judge() giving a verdict for a full buffer.
    size_t n = std::min({piece, text.size() - length, capacity - 1 - length});
    memcpy(&buffer[length], text.data() + length, n);
    length += n;
    buffer[length] = '\0';
    state = http_head_judge(&scan, buffer.data(), length, capacity);
  }
  return {state, state == HTTP_HEAD_COMPLETE ? scan.head_length : 0, http_head_ends_request(&scan)};
}

TEST(HttpHead, VerdictsAreTheSameInWhateverPiecesTheBytesCome) {
  const std::string get = "GET / HTTP/1.0\r\nHost: x\r\n\r\n";
  struct Row {
    std::string text;
    HttpHeadState state;
    size_t head_length;
    bool ends_request;
  } rows[] = {
      {get, HTTP_HEAD_COMPLETE, get.size(), true},
      {get + "body after", HTTP_HEAD_COMPLETE, get.size(), true},
      {"GET / HTTP/1.0\r\n\n", HTTP_HEAD_COMPLETE, 17, true},          // a bare LF ends the head too
      {"GET / HTTP/1.0\r\nA: b\n\r\n", HTTP_HEAD_COMPLETE, 23, true},  // header lines may end at LF
      {"GET / HTTP/1.0\r\n\r\r\nX: y\r\n", HTTP_HEAD_MORE, 0, true},   // CR CR LF is no empty line
      {"GET / HTTP/1.0\r\nHost: x\r\n", HTTP_HEAD_MORE, 0, true},
      {"GET / HT", HTTP_HEAD_MORE, 0, false},
      {"", HTTP_HEAD_MORE, 0, false},
      {"GET / HTTP/1.0\n\n", HTTP_HEAD_BAD_LINE, 0, false},  // the request line ends with a bare LF
      {"GET /\r\n\r\n", HTTP_HEAD_BAD_LINE, 0, false},
      {"\r\n", HTTP_HEAD_BAD_LINE, 0, false},
      {"GET / HTTP/x\r\n", HTTP_HEAD_BAD_LINE, 0, false},
      {"GET /a\rb HTTP/1.0\r\n\r\n", HTTP_HEAD_BAD_LINE, 0, false},
      {"GET /" + std::string(200, 'a'), HTTP_HEAD_TOO_LARGE, 0, false},
      {"GET / HTTP/1.0\r\nX: " + std::string(200, 'a') + "\r\n\r\n", HTTP_HEAD_TOO_LARGE, 0, true},
  };
  // Pieces of one byte split every CR LF pair, while 4096 brings as much as fits at once. The 17
  // of the bare LF row is 14 bytes of request line, its CR LF and the single LF.
  for (const Row& row : rows)
    for (size_t piece : {size_t{1}, size_t{3}, size_t{16}, size_t{4096}}) {
      const Judged got = feed(row.text, piece, 128);
      EXPECT_EQ(got.state, row.state) << row.text << " in pieces of " << piece;
      EXPECT_EQ(got.head_length, row.head_length) << row.text << " in pieces of " << piece;
      EXPECT_EQ(got.ends_request, row.ends_request) << row.text << " in pieces of " << piece;
    }
}

TEST(HttpHead, AHeadThatJustFitsIsWholeAndOneByteMoreIsTooLarge) {
  const std::string start = "GET / HTTP/1.0\r\nX: ";
  // The start is 19 bytes and the end 4, so 64 - 1 - 19 - 4 gives 40 letters and a head of 63
  // bytes, which with its terminator fills the buffer of 64.
  const std::string fits = start + std::string(64 - 1 - start.size() - 4, 'a') + "\r\n\r\n";
  ASSERT_EQ(fits.size(), 63u);
  EXPECT_EQ(feed(fits, 7, 64).state, HTTP_HEAD_COMPLETE);
  // The added letter makes 64 bytes: the final LF finds no room, and a well-formed head is refused
  // for its size alone.
  EXPECT_EQ(feed(start + "b" + fits.substr(start.size()), 7, 64).state, HTTP_HEAD_TOO_LARGE);
}

TEST(HttpHead, UnreadBytesAreExpectedAfterRefusalsBodiesAndMethodsWithBodies) {
  struct Row {
    const char* text;
    HttpHeadState state;
    size_t received;
    bool unread;
  } rows[] = {
      {"GET / HTTP/1.0\r\n\r\n", HTTP_HEAD_COMPLETE, 18, false},
      {"head / HTTP/1.0\r\n\r\n", HTTP_HEAD_COMPLETE, 19, false},
      {"GET / HTTP/1.0\r\n\r\nmore", HTTP_HEAD_COMPLETE, 22, true},
      {"POST / HTTP/1.0\r\n\r\n", HTTP_HEAD_COMPLETE, 19, true},
      {"GET / HTTP/1.0\n", HTTP_HEAD_BAD_LINE, 15, true},
      {"GET /aaaa", HTTP_HEAD_TOO_LARGE, 9, true},
  };
  for (const Row& row : rows) {
    // A refused head has no length, so 0 is passed for it. The GET with text behind it has a head
    // of 18 bytes against 22 received, which leaves 4; the POST has 19 of 19 and still counts as
    // unread, since its method may bring a body.
    const size_t head = row.state == HTTP_HEAD_COMPLETE ? std::string(row.text).find("\r\n\r\n") + 4 : 0;
    EXPECT_EQ(http_head_leaves_unread(row.state, row.text, row.received, head), row.unread) << row.text;
  }
}

}  // namespace
