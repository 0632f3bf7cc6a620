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

// The key as one 64-bit word, key[0] its least significant byte: the
// rotation is then one instruction and the key step one add per byte lane.
uint64_t key_word(const uint8_t key[CHAT_KEY_SIZE]) {
  uint64_t k = 0;
  for (int i = CHAT_KEY_SIZE - 1; i >= 0; --i) k = (k << 8) | key[i];
  return k;
}

void key_store(uint64_t k, uint8_t key[CHAT_KEY_SIZE]) {
  for (int i = 0; i < CHAT_KEY_SIZE; ++i) key[i] = static_cast<uint8_t>(k >> (8 * i));
}

uint64_t load_group(const uint8_t in[CHAT_GROUP]) { return key_word(in); }

// The cipher's tables turned around for whole words: spread[c] holds in byte
// i the bit 7 - i of c at position p(i); gather undoes it for a byte in which
// bit p(i) carries bit 7 - i of the character.
struct Tables {
  uint64_t spread[256];
  uint8_t gather[256];
  uint64_t addend;
  uint64_t lane_mask;  // bit p(i) of byte i
};

const Tables& tables() {
  static const Tables t = [] {
    Tables made{};
    for (int c = 0; c < 256; ++c) {
      uint64_t word = 0;
      uint8_t folded = 0;
      for (int i = 0; i < CHAT_GROUP; ++i) {
        const uint64_t bit = static_cast<uint64_t>((c >> (7 - i)) & 1);
        word |= bit << (8 * i + chat_bit_position[i]);
        if ((c >> chat_bit_position[i]) & 1) folded = static_cast<uint8_t>(folded | (1 << (7 - i)));
      }
      made.spread[c] = word;
      made.gather[c] = folded;
    }
    for (int i = 0; i < CHAT_KEY_SIZE; ++i) {
      made.addend |= static_cast<uint64_t>(static_cast<uint8_t>(chat_step_addend[i])) << (8 * i);
      made.lane_mask |= static_cast<uint64_t>(1) << (8 * i + chat_bit_position[i]);
    }
    return made;
  }();
  return t;
}

uint64_t step_word(uint64_t k, uint64_t addend) {
  const uint64_t low = 0x7f7f7f7f7f7f7f7fULL;
  return ((k & low) + (addend & low)) ^ ((k ^ addend) & ~low);
}

// What happens to the key after every character, on both ends alike.
uint64_t advance_if(uint64_t k, int32_t& count, bool is_blank, uint64_t addend) {
  k = (k << 1) | (k >> 63);
  // Without a branch: the stepped key is made alongside and picked, so that
  // decoding need not wait to learn which way to go.
  const uint64_t stepped = step_word(k, addend);
  k = is_blank ? stepped : k;
  int32_t n = (count + 1) % CHAT_COUNT_WRAP;
  if (n < 0) n += CHAT_COUNT_WRAP;
  count = n;
  if (n == 0) k = step_word(k, addend);
  return k;
}

uint64_t advance(uint64_t k, int32_t& count, uint8_t c, uint64_t addend) {
  return advance_if(k, count, c == ' ', addend);
}

// The bits that carry the character lie at distinct positions of the eight
// bytes: folding the bytes together puts them into one byte.
uint8_t decode_word(uint64_t wire, uint64_t k, const Tables& t) {
  uint64_t m = (wire ^ k) & t.lane_mask;
  m |= m >> 32;
  m |= m >> 16;
  m |= m >> 8;
  return t.gather[m & 0xff];
}

}  // namespace

void chat_encode_text(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t* text, int length, uint8_t* out) {
  const Tables& t = tables();
  uint64_t k = key_word(key);
  int32_t n_count = *count;  // a local: the byte stores below could alias it
  for (int n = 0; n < length; ++n) {
    const uint8_t c = text[n];
    key_store(k ^ t.spread[c], out + n * CHAT_GROUP);
    k = advance(k, n_count, c, t.addend);
  }
  *count = n_count;
  key_store(k, key);
}

void chat_decode_text(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t* wire, int groups, uint8_t* out) {
  const Tables& t = tables();
  uint64_t k = key_word(key);
  int32_t g_count = *count;  // a local: the byte stores below could alias it
  for (int g = 0; g < groups; ++g) {
    // Read before writing: out may be wire itself (decoding in place).
    const uint64_t group = load_group(wire + g * CHAT_GROUP);
    out[g] = decode_word(group, k, t);
    // Whether it was a blank shows in the carrying bits themselves: the next
    // key need not wait for the character to be put together.
    k = advance_if(k, g_count, ((group ^ k) & t.lane_mask) == t.spread[static_cast<unsigned char>(' ')], t.addend);
  }
  *count = g_count;
  key_store(k, key);
}

void chat_encode_char(uint8_t key[CHAT_KEY_SIZE], int32_t* count, uint8_t c, uint8_t out[CHAT_GROUP]) {
  chat_encode_text(key, count, &c, 1, out);
}

uint8_t chat_decode_group(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t in[CHAT_GROUP]) {
  uint8_t c = 0;
  chat_decode_text(key, count, in, 1, &c);
  return c;
}

void chat_key_from_addresses(uint32_t sender, uint32_t receiver, uint8_t key[CHAT_KEY_SIZE]) {
  uint8_t octets[8];
  memcpy(octets, &sender, 4);  // network order: first dotted octet first
  memcpy(octets + 4, &receiver, 4);
  for (int i = 0; i < CHAT_KEY_SIZE; ++i) key[i] = octets[chat_octet_order[i]];
}
