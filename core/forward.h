// The block in which a second start of the program hands its call request to
// the copy already running on the same port. Fixed layout, little-endian:
//   kind    4 bytes, signed
//   target  280 bytes, NUL-terminated (at most 279 characters)
//   text    32,768 bytes, NUL-terminated (at most 32,767 characters)
// It travels as the data of one WM_COPYDATA message tagged FORWARD_TAG.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/call_record.h"

constexpr uint32_t FORWARD_TAG = 0xdeadbeef;
constexpr size_t FORWARD_TARGET_SIZE = 280;
constexpr size_t FORWARD_TEXT_SIZE = 32768;
constexpr size_t FORWARD_TARGET_OFFSET = 4;
constexpr size_t FORWARD_TEXT_OFFSET = FORWARD_TARGET_OFFSET + FORWARD_TARGET_SIZE;
constexpr size_t FORWARD_BLOCK_SIZE = FORWARD_TEXT_OFFSET + FORWARD_TEXT_SIZE;  // 33,052

// Fills the block from a request: target and text cut to their fields, empty
// when absent (a null request gives kind 0 and two empty texts).
void forward_build(const CallRequest* request, unsigned char block[FORWARD_BLOCK_SIZE]);

// Makes a request from a received block: the kind, and heap copies of the two
// texts, each up to its first NUL or the end of its field. nullptr when the
// data is missing, the tag is not FORWARD_TAG or the length is not exactly
// FORWARD_BLOCK_SIZE, or when memory ran short (then *no_memory is set to 1).
CallRequest* forward_decode(uint32_t tag, const void* data, size_t length, int* no_memory = nullptr);
