// The one line reader of the network: a bounded buffer tied to a socket.
//
// It receives as much as has arrived (never a byte at a time) and hands out
// lines by the rule of each protocol: which line end, and what an over-long
// line costs. Whatever it has buffered past a line stays in the reader; a
// protocol that goes on in bulk (a message body, the chat stream, file data)
// takes those bytes first with net_reader_take, so nothing is lost or
// reordered when lines end. Where the next reader cannot be handed bytes
// (the chat stream after a call's lines), `exact` keeps every receive from
// going past a line feed instead.
#pragma once
#include <cstdint>

constexpr int NET_READER_SIZE = 16384;

// Where a line ends.
enum NetLineEnd {
  NET_END_LF,    // at a line feed (a CR before it belongs to the line end)
  NET_END_CRLF,  // at CR LF only; a lone LF is text
};

// What a line longer than the caller's room costs.
enum NetLongLine {
  NET_LONG_DROP,    // what filled the room is dropped and collecting goes on
  NET_LONG_CUT,     // the line is cut to the room; the rest of it is skipped
  NET_LONG_REFUSE,  // the read ends with NET_LINE_TOO_LONG
};

struct NetLineRule {
  NetLineEnd end;
  NetLongLine too_long;
  bool strip;  // the line end is taken off the text
};

enum NetLineResult {
  NET_LINE_OK,        // a whole line
  NET_LINE_LAST,      // the connection ended inside a line: the text is that part; the next read reports the end
  NET_LINE_TIMEOUT,   // the deadline came first: the text is what came of the line (perhaps nothing)
  NET_LINE_ENDED,     // closed or failed before anything of a line came; the last error says why
  NET_LINE_TOO_LONG,  // NET_LONG_REFUSE and the line did not fit
};

struct NetReader {
  int32_t* sock;  // closed (net_close) when the connection ends, if `closes`
  bool closes;    // false where the socket's owner counts and closes it itself
  bool exact;     // peek first and receive no further than the first line feed
  bool ended;     // the connection has ended; what is buffered is all there is
  int end_error;  // the error it ended with, given again to every later read
  int start;      // buffered bytes are data[start..end)
  int end;
  long long receives;  // receive operations so far (for the benchmarks)
  char data[NET_READER_SIZE];
};

// A reader on `sock` with nothing buffered.
void net_reader_init(NetReader* reader, int32_t* sock, bool closes);

// One line into `out` (capacity bytes including its NUL; always terminated),
// waiting until deadline_ms (-1: no limit), with ui_pump every 100 ms slice
// when pump is set. `*length` gets the text's length.
NetLineResult net_reader_line(NetReader* reader, const NetLineRule& rule, char* out, int capacity, int* length,
                              long long deadline_ms, bool pump);

// Receives what has arrived (with `exact`, up to a line feed) into the free room, waiting as net_reader_line
// does: the byte count, 0 when the deadline came, -1 when the connection
// ended (now or before).
int net_reader_fill(NetReader* reader, long long deadline_ms, bool pump);

// The bytes buffered and not yet taken, and how many.
const char* net_reader_buffered(const NetReader* reader, int* length);
// Marks the first `count` buffered bytes as taken.
void net_reader_consume(NetReader* reader, int count);
// Hands over up to `capacity` buffered bytes (no NUL added): the count.
int net_reader_take(NetReader* reader, char* out, int capacity);

// The line splitting on its own: how many of `data`'s bytes belong to the
// line being collected; `*ended` tells whether they complete it. `after_cr`
// carries a CR at the end of one piece over to the next (start with false).
int net_line_split(NetLineEnd end, bool* after_cr, const char* data, int length, bool* ended);
