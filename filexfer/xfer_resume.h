// The lines a file call adds when both copies name CF_RESUME: each entry's
// size as 64-bit decimal with its modification time, a file request from an
// offset, and a digest line after each file's data; and the name of the
// partial file a broken transfer leaves beside its target. Numbers are plain
// decimal digits that fit their type, digests plain lower-case hex:
// anything else does not parse and is refused.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sha256.h"

// A digest line, line end included, is never longer than this.
constexpr int XFER_DIGEST_LINE_MAX = 80;

// An unsigned decimal that fits 64 bits; *end is the first character after it.
bool xfer_parse_u64(const char* text, uint64_t* value, const char** end);

// "<number> <size> <modified> <path>" (CR LF stripped): the size in bytes and
// the modification time in seconds since 1970, both 64-bit decimal; the path
// (not empty) points into the line.
bool xfer_parse_entry_resume(const char* line, uint32_t* number, uint64_t* size, uint64_t* modified, const char** path);
int xfer_format_entry_resume(char* out, size_t capacity, uint32_t number, uint64_t size, uint64_t modified,
                             const char* path);

// "Veskf: send file %d from %llu now.\r\n", exactly.
bool xfer_parse_request_from(const char* line, uint32_t* number, uint64_t* offset);
int xfer_format_request_from(char* out, size_t capacity, uint32_t number, uint64_t offset);

// "Veskf: sha256 <64 hex digits>\r\n", exactly (the line end may be stripped).
int xfer_format_digest(char* out, size_t capacity, const uint8_t digest[SHA256_BYTES]);
bool xfer_parse_digest(const char* line, uint8_t digest[SHA256_BYTES]);

// The partial file's name: ".vesk-partial-" and 32 hex digits made from the
// sender's path, size and modification time, so that a file changed there
// meets no partial file of its older self. Nothing of the sender's text
// reaches the name itself.
constexpr size_t XFER_PARTIAL_NAME_SIZE = 14 + 32 + 1;
bool xfer_partial_name(const char* sender_path, uint64_t size, uint64_t modified, char out[XFER_PARTIAL_NAME_SIZE]);
bool xfer_is_partial_name(const char* name);
