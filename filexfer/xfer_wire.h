// The lines of a file call after the handshake, and the arithmetic of the
// progress and rate displays. Everything that reads a line from the peer is
// strict: numbers are plain decimal digits that fit 32 bits.
#pragma once
#include <cstddef>
#include <cstdint>

extern const char XFER_LIST_REQUEST[];  // "Veskf: send list now (#,name).\r\n"
extern const char XFER_LIST_ACK[];      // "Veskf: list received OK.\r\n"
extern const char XFER_FILE_ACK[];      // "Veskf: file received OK.\r\n"
extern const char XFER_END_MARK[];      // ".\r\n"

// Time limits in seconds.
constexpr int XFER_GREETING_TIMEOUT = 20;
constexpr int XFER_END_MARK_TIMEOUT = 60;
constexpr int XFER_WAIT_TIMEOUT = 3600;
// A block of file data that does not arrive within this long means the
// sender is gone; waiting the protocol's hour here would hang the copy.
constexpr int XFER_DATA_TIMEOUT = 60;

constexpr int XFER_BLOCK_MAX = 32767;
constexpr int XFER_LINE_MAX = 32766;  // a list line, without its line end

// A line from the receiver, as the sender recognises it.
enum XferRequestKind { XFER_OTHER = 0, XFER_SELECTION = 1, XFER_FILE_REQUEST = 2 };

// "Veskf: will take %d files.\r\n" (tried first) or "Veskf: send file %d
// now.\r\n": the literal part up to the number must match and a decimal
// number must follow. The number goes to *number.
XferRequestKind xfer_request_kind(const char* line, long* number);

// Parses an unsigned decimal that fits 32 bits at text; on success *end is
// the first character after the digits. False for no digits or overflow.
bool xfer_parse_u32(const char* text, uint32_t* value, const char** end);

// The count line, CR LF stripped: at least 5 characters, "0 0 " and a count
// of at least 1. False when it is none.
bool xfer_parse_count(const char* line, uint32_t* count);

// An entry line, CR LF stripped: "<number> <size> <path>" with a path that is
// not empty. The path points into the line.
bool xfer_parse_entry(const char* line, uint32_t* number, uint32_t* size, const char** path);

// The lines the sender writes.
int xfer_format_count(char* out, size_t capacity, uint32_t count);
int xfer_format_entry(char* out, size_t capacity, uint32_t number, uint32_t size, const char* path);
int xfer_format_selection(char* out, size_t capacity, uint32_t count);
int xfer_format_file_request(char* out, size_t capacity, uint32_t number);

// a * b / c rounded to the nearest integer, with a 64-bit intermediate; c of
// 0 counts as 1.
uint64_t xfer_muldiv(uint64_t a, uint64_t b, uint64_t c);

// 100 - remaining * 100 / size (100 for an empty file).
uint32_t xfer_percent_done(uint64_t remaining, uint64_t size);

// bytes * 1000 / milliseconds, 0 ms counted as 1.
uint32_t xfer_rate(uint64_t bytes, uint64_t milliseconds);

// Seconds left for all listed bytes at the overall rate; when the rate rounds
// to 0 nothing sensible can be said, and 0 is shown.
uint32_t xfer_seconds_left(uint64_t total, uint64_t sent, uint32_t overall_rate);
