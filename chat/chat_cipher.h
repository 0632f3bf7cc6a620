// The scrambling of chat levels 2 and 3: every character travels as eight
// bytes under a 64-bit key that moves on after each character.
//
// This keeps text from casual reading on the wire; it is no protection against
// anyone who sets out to read it. Both ends of a chat must use the same tables
// (chat_cipher.cpp): they are fixed forever.
#pragma once
#include <cstdint>

constexpr int CHAT_KEY_SIZE = 8;
constexpr int CHAT_GROUP = 8;        // wire bytes per character
constexpr int CHAT_COUNT_WRAP = 32;  // an extra key step every 32 characters

// The cipher's fixed tables.
extern const uint8_t chat_bit_position[CHAT_KEY_SIZE];  // p(i): bit of wire byte i that carries a bit
extern const int8_t chat_step_addend[CHAT_KEY_SIZE];    // added to key byte i by a key step
extern const uint8_t chat_level2_mask[CHAT_KEY_SIZE];   // level 2's key mask
// Where the sender's and the receiver's address octets go in the key:
// key byte i takes octet chat_octet_order[i] of the eight (0..3 sender's,
// 4..7 receiver's, each in network order).
extern const uint8_t chat_octet_order[CHAT_KEY_SIZE];

// Rotates the key left by one bit, key[0] the least significant byte.
void chat_key_rotate(uint8_t key[CHAT_KEY_SIZE]);
// Adds each byte's addend (modulo 256).
void chat_key_step(uint8_t key[CHAT_KEY_SIZE]);

// Encodes one character into eight wire bytes and moves the key on (rotation,
// a step after a blank, a step when the counter wraps to 0).
void chat_encode_char(uint8_t key[CHAT_KEY_SIZE], int32_t* count, uint8_t c, uint8_t out[CHAT_GROUP]);
// Decodes one group of eight wire bytes and moves the key on as the sender did.
uint8_t chat_decode_group(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t in[CHAT_GROUP]);

// The same for a whole text: `length` characters into length * 8 wire bytes,
// and `groups` groups of wire bytes into as many characters (`out` may be
// `wire` itself).
void chat_encode_text(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t* text, int length, uint8_t* out);
void chat_decode_text(uint8_t key[CHAT_KEY_SIZE], int32_t* count, const uint8_t* wire, int groups, uint8_t* out);

// Lays the two addresses (network order) into a key in the fixed octet order.
void chat_key_from_addresses(uint32_t sender, uint32_t receiver, uint8_t key[CHAT_KEY_SIZE]);
