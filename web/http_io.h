// Bounded reading and sending for the web server: every wait has a deadline
// on the steady clock, so no client can hold a request thread for longer
// than the time the server gives a request.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calls/net_reader.h"

// Sends everything before the deadline; false when sending failed or the
// time ran out.
bool http_send_all(int32_t sock, const char* data, size_t length, long long deadline_ms);

// The first send on a fresh connection: an answer this small fits the
// socket's send buffer whatever the client does, so it goes out in one send
// without a time limit to set; a longer one goes as http_send_all sends.
constexpr size_t HTTP_SEND_AT_ONCE = 8192;
bool http_send_first(int32_t sock, const char* data, size_t length, long long deadline_ms);

// How reading a request ended.
enum HttpReadResult {
  HTTP_READ_COMPLETE = 0,   // the header up to its empty line (or the peer's end after a whole request line)
  HTTP_READ_BAD_LINE = 1,   // the first line arrived and is no request line: answer 400 at once
  HTTP_READ_TOO_LARGE = 2,  // the header does not fit the buffer: answer 400
  HTTP_READ_GONE = 3,       // closed, failed or timed out before a request line: no answer
};

// Reads a request header line by line (each ends at LF; one that does not
// fit what is left of `buffer` refuses the request) into `buffer`
// (NUL-terminated, capacity includes the NUL) until its empty line or the
// deadline; `*length` gets the bytes kept.
HttpReadResult http_read_request(NetReader* reader, char* buffer, size_t capacity, size_t* length,
                                 long long deadline_ms);

// Ends a connection without losing the answer: when the client sent more
// than was read, shuts the sending side down and reads and drops the rest
// (bounded in time and bytes) until the client closes; then closes.
void http_finish(int32_t sock);
