// Sealing and opening the records of a level-4 or level-5 chat.
#include "calls/sealed_record.h"

#include <cstring>

#include "platform/crypto.h"

namespace {

// The count is laid over the base from the last byte backwards: record 258 (0x0102) flips the last
// byte with 2 and the one before it with 1. Both ends must count alike, or the next record fails
// its check.
void record_nonce(const SealedStream* stream, uint8_t nonce[AEAD_NONCE_BYTES]) {
  memcpy(nonce, stream->iv, AEAD_NONCE_BYTES);
  for (int i = 0; i < 8; ++i) nonce[AEAD_NONCE_BYTES - 1 - i] ^= static_cast<uint8_t>(stream->count >> (8 * i));
}

int record_length(const uint8_t* header) { return (header[0] << 8) | header[1]; }

}  // namespace

// Ending the stream first frees a key from an earlier start. The count returns to 0, so starting
// again with the same direction would repeat nonces under the same key.
bool sealed_stream_start(SealedStream* stream, const SealedDirection& direction) {
  sealed_stream_end(stream);
  stream->key = aead_new(direction.key);
  memcpy(stream->iv, direction.iv, sizeof stream->iv);
  stream->count = 0;
  return stream->key != nullptr;
}

void sealed_stream_end(SealedStream* stream) {
  aead_free(stream->key);
  stream->key = nullptr;
  crypto_wipe(stream->iv, sizeof stream->iv);
  stream->count = 0;
}

// The length goes into `out` first because it is authenticated along with the text; the tag
// follows the encrypted bytes. The count moves on only after success.
int sealed_seal(SealedStream* stream, const uint8_t* text, int length, uint8_t* out) {
  if (!stream->key || length < 1 || length > SEALED_RECORD_MAX || stream->count >= SEALED_RECORD_LIMIT) return -1;
  out[0] = static_cast<uint8_t>(length >> 8);
  out[1] = static_cast<uint8_t>(length);
  uint8_t nonce[AEAD_NONCE_BYTES];
  record_nonce(stream, nonce);
  uint8_t* sealed = out + SEALED_HEADER_BYTES;
  if (!aead_seal(stream->key, nonce, out, SEALED_HEADER_BYTES, text, static_cast<size_t>(length), sealed,
                 sealed + length))
    return -1;
  ++stream->count;
  return length + SEALED_OVERHEAD;
}

// Collects in two stages, the header and then the rest, whose size the header tells. It stops
// after one record, so the caller comes back with the input from *used on.
SealedReadResult sealed_read(SealedReader* reader, SealedStream* stream, const uint8_t* input, int length, int* used,
                             uint8_t* text, int* text_length) {
  *used = 0;
  *text_length = 0;
  while (*used < length) {
    int want = SEALED_HEADER_BYTES;
    if (reader->have >= SEALED_HEADER_BYTES) {
      const int size = record_length(reader->bytes);
      // Must come before the copy: two bytes can announce up to 65535, far more than the reader's
      // buffer holds.
      if (size < 1 || size > SEALED_RECORD_MAX) return SEALED_BROKEN;
      want = size + SEALED_OVERHEAD;
    }
    int take = want - reader->have;
    if (take > length - *used) take = length - *used;
    memcpy(reader->bytes + reader->have, input + *used, static_cast<size_t>(take));
    reader->have += take;
    *used += take;
    // Either the input ran out, or just the header is whole and the next round works out the full
    // size. A 5-byte text wants 2 bytes, then 23 in all.
    if (reader->have < want || want == SEALED_HEADER_BYTES) continue;
    const int size = want - SEALED_OVERHEAD;
    // Readies the reader for the next record; the collected bytes stay in place and are still read
    // below.
    reader->have = 0;
    if (!stream->key || stream->count >= SEALED_RECORD_LIMIT) return SEALED_BROKEN;
    uint8_t nonce[AEAD_NONCE_BYTES];
    record_nonce(stream, nonce);
    const uint8_t* sealed = reader->bytes + SEALED_HEADER_BYTES;
    if (!aead_open(stream->key, nonce, reader->bytes, SEALED_HEADER_BYTES, sealed, static_cast<size_t>(size),
                   sealed + size, text))
      return SEALED_BROKEN;
    ++stream->count;
    *text_length = size;
    return SEALED_RECORD;
  }
  // The input may end right after a header: a bad length is reported now, not when more bytes
  // come.
  if (reader->have >= SEALED_HEADER_BYTES) {
    const int size = record_length(reader->bytes);
    if (size < 1 || size > SEALED_RECORD_MAX) return SEALED_BROKEN;
  }
  return SEALED_MORE;
}
