// Judging a request head as its bytes arrive, a piece at a time: pure text
// work, so the collector that waits on every new connection can tell at each
// receive whether a head is whole, too long or no request at all, and it is
// tested and fuzzed without a network.
#pragma once
#include <cstddef>

enum HttpHeadState {
  HTTP_HEAD_MORE = 0,       // not whole yet
  HTTP_HEAD_COMPLETE = 1,   // up to its empty line
  HTTP_HEAD_BAD_LINE = 2,   // the first line arrived and is no request line: 400 at once
  HTTP_HEAD_TOO_LARGE = 3,  // the buffer is full and the head has not ended: 400
};

// Where judging stopped, so that each new piece is looked at once.
struct HttpHeadScan {
  size_t scanned;      // bytes already searched for line ends
  size_t line_start;   // where the line being received began
  bool first_line;     // the request line has arrived (and was sound)
  size_t head_length;  // with HTTP_HEAD_COMPLETE: the head's bytes, its empty line included
};

void http_head_start(HttpHeadScan* scan);

// Judges the `length` bytes received so far (`data` NUL-terminated at
// `length`, in a buffer of `capacity` bytes with the NUL) after the latest
// piece. Lines end at LF; the head ends at its first empty line ("\n" or
// "\r\n") after the request line. Bytes past the head are the caller's.
HttpHeadState http_head_judge(HttpHeadScan* scan, const char* data, size_t length, size_t capacity);

// The client ended its side: a whole, sound request line is a request.
bool http_head_ends_request(const HttpHeadScan* scan);

// True when the client may still be sending after what was received: a
// refused head, bytes past the head, or a method that may carry a body.
// Closing on unread bytes resets the connection and can cost the client
// its answer, so such a connection is drained first.
bool http_head_leaves_unread(HttpHeadState state, const char* data, size_t length, size_t head_length);
