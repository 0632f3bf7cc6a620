// The fixed tables and the per-character steps of chat levels 2 and 3.
#include "chat/chat_cipher.h"

#include <cstring>

// These four tables are part of the wire format: changing any of them makes
// this copy unable to talk to every other copy above level 1. Never edit.
const uint8_t chat_bit_position[CHAT_KEY_SIZE] = {3, 6, 1, 4, 7, 0, 5, 2};
const int8_t chat_step_addend[CHAT_KEY_SIZE] = {5, -3, 11, -7, 2, -13, 9, -1};
const uint8_t chat_level2_mask[CHAT_KEY_SIZE] = {0x5a, 0xc3, 0x1f, 0x96, 0x3c, 0xe1, 0x47, 0xb8};
const uint8_t chat_octet_order[CHAT_KEY_SIZE] = {3, 4, 1, 6, 0, 7, 2, 5};

void chat_key_rotate(uint8_t key[CHAT_KEY_SIZE]) {
  uint8_t carry = static_cast<uint8_t>(key[CHAT_KEY_SIZE - 1] >> 7);
  for (int i = 0; i < CHAT_KEY_SIZE; ++i) {
    uint8_t next = static_cast<uint8_t>(key[i] >> 7);
    key[i] = static_cast<uint8_t>((key[i] << 1) | carry);
    carry = next;
  }
}

void chat_key_step(uint8_t key[CHAT_KEY_SIZE]) {
  for (int i = 0; i < CHAT_KEY_SIZE; ++i) key[i] = static_cast<uint8_t>(key[i] + chat_step_addend[i]);
}

namespace {

// What happens to the key after every character, on both ends alike.
void advance(uint8_t key[CHAT_KEY_SIZE], int32_t* count, uint8_t c) {
  chat_key_rotate(key);
  if (c == ' ') chat_key_step(key);
  *count = (*count + 1) % CHAT_COUNT_WRAP;
  if (*count < 0) *count += CHAT_COUNT_WRAP;
  if (*count == 0) chat_key_step(key);
}

}  // namespace

void chat_encode_char(uint8_t key[CHAT_KEY_SIZE], int32_t* count, uint8_t c, uint8_t out[CHAT_GROUP]) {
  for (int i = 0; i < CHAT_GROUP; ++i) {
    uint8_t bit = static_cast<uint8_t>((c >> (7 - i)) & 1);
    out[i] = static_cast<uint8_t>(key[i] ^ (bit << chat_bit_position[i]));
  }
  advance(key, count, c);
}

uint8_t chat_decode_group(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t in[CHAT_GROUP]) {
  uint8_t c = 0;
  for (int i = 0; i < CHAT_GROUP; ++i) {
    uint8_t p = chat_bit_position[i];
    uint8_t bit = static_cast<uint8_t>(((in[i] ^ key[i]) >> p) & 1);
    c = static_cast<uint8_t>(c | (bit << (7 - i)));
  }
  advance(key, count, c);
  return c;
}

void chat_key_from_addresses(uint32_t sender, uint32_t receiver, uint8_t key[CHAT_KEY_SIZE]) {
  uint8_t octets[8];
  memcpy(octets, &sender, 4);  // network order: first dotted octet first
  memcpy(octets + 4, &receiver, 4);
  for (int i = 0; i < CHAT_KEY_SIZE; ++i) key[i] = octets[chat_octet_order[i]];
}
