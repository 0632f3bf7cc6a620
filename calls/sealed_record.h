// The records of one direction of a level-4 or level-5 chat: two bytes of
// length (most significant first, the text's length, 1 to
// SEALED_RECORD_MAX; never 0, see platform/aead.h), the encrypted text, the 16-byte tag. The length bytes
// are the associated data; the nonce is the direction's base with the
// record's number laid over its last eight bytes, so no nonce comes twice.
#pragma once
#include <cstdint>

#include "calls/sealed_keys.h"
#include "platform/aead.h"

constexpr int SEALED_RECORD_MAX = 16384;
constexpr int SEALED_HEADER_BYTES = 2;
constexpr int SEALED_OVERHEAD = SEALED_HEADER_BYTES + AEAD_TAG_BYTES;
constexpr uint64_t SEALED_RECORD_LIMIT = uint64_t{1} << 32;  // the chat ends rather than go on past this

struct SealedStream {
  AeadKey* key = nullptr;
  uint8_t iv[AEAD_NONCE_BYTES] = {};
  uint64_t count = 0;  // records sealed or opened so far
};

// Takes the direction's key (the caller wipes its copy); false when the platform failed.
bool sealed_stream_start(SealedStream* stream, const SealedDirection& direction);
void sealed_stream_end(SealedStream* stream);

// Seals `length` bytes (1 to SEALED_RECORD_MAX) into `out`, which holds
// length + SEALED_OVERHEAD: the record's size, or -1 when the stream has
// sealed its last record or the platform failed.
int sealed_seal(SealedStream* stream, const uint8_t* text, int length, uint8_t* out);

enum SealedReadResult {
  SEALED_MORE = 0,    // the record is not complete yet: all the input was taken
  SEALED_RECORD = 1,  // one record opened: its text is in the output
  SEALED_BROKEN = -1  // a length of 0 or beyond the limit, a failed check, or the stream's end
};

// Collects one record across pieces of the stream.
struct SealedReader {
  uint8_t bytes[SEALED_RECORD_MAX + SEALED_OVERHEAD];
  int have = 0;
};

// Takes bytes of `input` until one record is complete (*used says how many)
// and opens it into `text` (room for SEALED_RECORD_MAX) with its length in
// *text_length.
SealedReadResult sealed_read(SealedReader* reader, SealedStream* stream, const uint8_t* input, int length, int* used,
                             uint8_t* text, int* text_length);
