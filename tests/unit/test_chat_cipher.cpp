// The scrambling of chat levels 2 and 3 and the keys it runs under.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chat/chat_cipher.h"
#include "chat/privacy.h"
#include "tests/unit/test_chat_support.h"

namespace {

using Key = std::vector<uint8_t>;

// Copies the key into a vector, which compares by content; two arrays would compare as pointers.
Key key_of(const uint8_t* k) { return Key(k, k + CHAT_KEY_SIZE); }

// Reads the key as a 64-bit number with byte 0 lowest, the order in which the rotation carries
// from one byte to the next.
uint64_t as_number(const uint8_t* k) {
  uint64_t v = 0;
  for (int i = CHAT_KEY_SIZE - 1; i >= 0; --i) v = (v << 8) | k[i];
  return v;
}

// Each character becomes one group of CHAT_GROUP bytes. Key and counter are changed in place, so a
// later call goes on where this one stopped.
std::string encode(uint8_t key[8], int32_t* count, const std::string& text) {
  std::string wire;
  for (unsigned char c : text) {
    uint8_t out[CHAT_GROUP];
    chat_encode_char(key, count, c, out);
    wire.append(reinterpret_cast<char*>(out), CHAT_GROUP);
  }
  return wire;
}

// Takes whole groups; bytes at the end that do not fill one are left out.
std::string decode(uint8_t key[8], int32_t* count, const std::string& wire) {
  std::string text;
  for (size_t g = 0; g + CHAT_GROUP <= wire.size(); g += CHAT_GROUP)
    text += static_cast<char>(chat_decode_group(key, count, reinterpret_cast<const uint8_t*>(wire.data() + g)));
  return text;
}

uint32_t dotted(const char* text) {
  uint32_t a = 0;
  sock_parse_dotted(text, &a);
  return a;
}

}  // namespace

// Each bit position is used once, and each of the eight address octets enters the key once. A step
// addend of 0 would leave its key byte unchanged by a step.
TEST(ChatCipher, TablesAreAPermutationOfBitsAndSmallSteps) {
  bool used[8] = {};
  for (uint8_t p : chat_bit_position) {
    ASSERT_LT(p, 8);
    EXPECT_FALSE(used[p]) << "bit position " << int(p) << " used twice";
    used[p] = true;
  }
  bool octet[8] = {};
  for (int i = 0; i < 8; ++i) {
    octet[chat_octet_order[i]] = true;
    // sender's and receiver's octets alternate
    EXPECT_EQ(chat_octet_order[i] < 4, i % 2 == 0);
  }
  for (bool b : octet) EXPECT_TRUE(b);
  for (int8_t a : chat_step_addend) EXPECT_NE(a, 0);
}

// Copies with other tables cannot talk above level 1: these bytes must never change.
TEST(ChatCipher, WireBytesOfAKnownKeyNeverChange) {
  // 'H' is 01001000, so wire bytes 1 and 4 differ from the key: 0x22 ^ 0x40 = 0x62 and 0x55 ^ 0x80
  // = 0xd5. The key then rotates: byte 0 goes from 0x11 to 0x22 and takes in the top bit of byte
  // 7, which gives the 0x23 that opens the second group.
  uint8_t key[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  int32_t count = 0;
  std::string wire = encode(key, &count, "Hi ");
  const unsigned char expected[24] = {
      0x11, 0x62, 0x33, 0x44, 0xd5, 0x66, 0x77, 0x88,  // 'H' 0x48
      0x23, 0x04, 0x64, 0x88, 0x2a, 0xcc, 0xee, 0x14,  // 'i' 0x69
      0x46, 0x88, 0xce, 0x10, 0x55, 0x99, 0xdd, 0x21,  // ' ' 0x20
  };
  ASSERT_EQ(wire.size(), sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i)
    EXPECT_EQ(static_cast<unsigned char>(wire[i]), expected[i]) << "wire byte " << i;
  // three rotations and the step after the blank
  EXPECT_EQ(key_of(key), (Key{0x91, 0x0d, 0xa4, 0x1a, 0xac, 0x25, 0xc4, 0x42}));
  // Octets of the two addresses alternate, starting with the last octet of the first address: 4,
  // then 5, then 2, then 7.
  uint8_t key_addresses[8];
  chat_key_from_addresses(dotted("1.2.3.4"), dotted("5.6.7.8"), key_addresses);
  EXPECT_EQ(key_of(key_addresses), (Key{4, 5, 2, 7, 1, 8, 3, 6}));
}

TEST(ChatCipher, EachWireByteCarriesOneBitAtItsPosition) {
  const uint8_t start[8] = {0x00, 0xff, 0x5a, 0xa5, 0x0f, 0xf0, 0x3c, 0xc3};
  for (int c = 0; c < 256; ++c) {
    uint8_t key[8];
    memcpy(key, start, 8);
    int32_t count = 5;
    uint8_t out[8];
    chat_encode_char(key, &count, static_cast<uint8_t>(c), out);
    for (int i = 0; i < 8; ++i) {
      uint8_t bit = static_cast<uint8_t>((c >> (7 - i)) & 1);
      // XOR with the starting key leaves the data bit alone, highest bit of the character first.
      // The comparison uses `start` because encoding has already moved `key` on.
      EXPECT_EQ(out[i] ^ start[i], bit << chat_bit_position[i]) << "char " << c << " byte " << i;
    }
  }
}

// Sender and receiver start from equal keys and must end with equal keys and counters, or the next
// character would come out wrong.
TEST(ChatCipher, EveryByteSurvivesARoundTripWithTheKeysInStep) {
  uint8_t send[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  uint8_t receive[8];
  memcpy(receive, send, 8);
  int32_t scnt = 0;
  int32_t rcnt = 0;
  std::string text;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
  text += "    blanks   step   the key  ";
  std::string wire = encode(send, &scnt, text);
  ASSERT_EQ(wire.size(), text.size() * 8);
  EXPECT_EQ(decode(receive, &rcnt, wire), text);
  EXPECT_EQ(key_of(send), key_of(receive));
  EXPECT_EQ(scnt, rcnt);
  // The counter wraps at 32: the 768 table characters bring it back to 0, and the 29 of the last
  // text leave it at 29.
  EXPECT_EQ(scnt, static_cast<int32_t>(text.size() % 32));
}

// The top bit of byte 7 enters the bottom of byte 0, and that of byte 0 enters byte 1.
TEST(ChatCipher, KeyRotatesLeftWithTheTopBitEnteringTheBottom) {
  uint8_t key[8] = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
  chat_key_rotate(key);
  EXPECT_EQ(key_of(key), (Key{0x01, 0x01, 0, 0, 0, 0, 0, 0}));
}

// A blank moves the key on twice (rotation and key step), other characters
// once; the 32nd character since the counter was 0 adds another key step.
TEST(ChatCipher, BlanksAndEvery32ndCharacterStepTheKey) {
  const uint8_t start[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  // The model is worked out separately from the cipher, as one 64-bit rotation.
  auto rotated = [](uint8_t* k) {
    uint64_t v = as_number(k);
    v = (v << 1) | (v >> 63);
    for (int i = 0; i < 8; ++i) k[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The step adds to each byte on its own; no carry passes to the next one.
  auto stepped = [](uint8_t* k) {
    for (int i = 0; i < 8; ++i) k[i] = static_cast<uint8_t>(k[i] + chat_step_addend[i]);
  };
  uint8_t out[8];

  uint8_t key[8];
  uint8_t model[8];
  memcpy(key, start, 8);
  memcpy(model, start, 8);
  int32_t count = 0;
  chat_encode_char(key, &count, 'x', out);
  rotated(model);
  EXPECT_EQ(key_of(key), key_of(model)) << "a letter only rotates";

  chat_encode_char(key, &count, ' ', out);
  rotated(model);
  stepped(model);
  EXPECT_EQ(key_of(key), key_of(model)) << "a blank rotates and steps";
  EXPECT_EQ(count, 2);

  // Two characters are already counted, so 29 letters bring the counter to 31. The next one wraps
  // it to 0 and adds the step.
  for (int i = 2; i < 31; ++i) {
    chat_encode_char(key, &count, 'x', out);
    rotated(model);
  }
  EXPECT_EQ(count, 31);
  EXPECT_EQ(key_of(key), key_of(model));
  chat_encode_char(key, &count, 'x', out);
  rotated(model);
  stepped(model);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(key_of(key), key_of(model)) << "the 32nd character steps the key once more";
}

// Keys are built over a loopback connection, whose two ends both see 127.0.0.1.
class ChatKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    ASSERT_TRUE(link.ok());
    // The peer's address is replaced by one that differs from the local 127.0.0.1. With equal
    // addresses the sending and receiving keys would be the same, and a mixed-up order would not
    // show.
    link.record.addr = loopback::address_of(0);
    sock_parse_dotted("10.1.2.3", &link.record.addr.address);  // the peer as this side sees it
  }
  // The sender's address goes first, so the key one end sends with is the key the other end
  // receives with.
  Key addresses(bool sending) {
    uint8_t k[8];
    uint32_t local = dotted("127.0.0.1");
    uint32_t peer = link.record.addr.address;
    chat_key_from_addresses(sending ? local : peer, sending ? peer : local, k);
    return key_of(k);
  }
  chat_test::RawLink link;
};

TEST_F(ChatKeys, LevelTwoMasksTheAddressesAndSetsTheCounter) {
  // A counter that is not 0 beforehand shows that building the key resets it.
  link.record.scnt = 17;
  key_build(&link.record, KEY_SEND, 2, "");
  Key want = addresses(true);
  for (int i = 0; i < 8; ++i) want[i] ^= chat_level2_mask[i];
  EXPECT_EQ(key_of(link.record.skey), want);
  EXPECT_EQ(link.record.scnt, 0);

  link.record.rcnt = 9;
  key_build(&link.record, KEY_RECEIVE, 2, "");
  want = addresses(false);
  for (int i = 0; i < 8; ++i) want[i] ^= chat_level2_mask[i];
  EXPECT_EQ(key_of(link.record.rkey), want);
  EXPECT_EQ(link.record.rcnt, 0);
  // Building the send and receive keys must leave the pending key alone.
  EXPECT_EQ(key_of(link.record.pkey), Key(8, 0));
}

TEST_F(ChatKeys, LevelsZeroAndOneBuildNothing) {
  for (int level : {0, 1}) {
    key_build(&link.record, KEY_PENDING, level, "pw");
    EXPECT_EQ(key_of(link.record.pkey), Key(8, 0));
  }
}

// The password is laid over the key until both cycles meet again, after the
// least common multiple of 8 and its length.
TEST_F(ChatKeys, PasswordCyclesToTheLeastCommonMultiple) {
  struct Case {
    std::string password;
    std::function<uint8_t(int)> mix;  // what key byte i is combined with
  };
  // Key byte i meets the password at positions i, i + 8, i + 16 and so on up to the common
  // multiple. With "abc" that is three times in 24 steps, each time another letter; with 16
  // characters it is twice, at i and i + 8.
  const std::vector<Case> cases = {
      {"x", [](int) { return uint8_t('x'); }},
      {"abcd", [](int i) { return uint8_t("abcd"[i % 4]); }},
      {"abc", [](int) { return uint8_t('a' ^ 'b' ^ 'c'); }},                // lcm 24: all three on every byte
      {"ABCDE", [](int) { return uint8_t('A' ^ 'B' ^ 'C' ^ 'D' ^ 'E'); }},  // lcm 40
      {"12345678", [](int i) { return uint8_t('1' + i); }},
      {"0123456789abcdef", [](int i) { return uint8_t("0123456789abcdef"[i] ^ "0123456789abcdef"[i + 8]); }},
  };
  for (const Case& c : cases) {
    key_build(&link.record, KEY_PENDING, 3, c.password.c_str());
    // A pending key starts from the addresses in sending order.
    Key want = addresses(true);
    for (int i = 0; i < 8; ++i) want[i] ^= c.mix(i);
    EXPECT_EQ(key_of(link.record.pkey), want) << c.password;
  }
  // Level 4 and 5 build as level 3.
  key_build(&link.record, KEY_PENDING, 4, "x");
  Key want = addresses(true);
  for (auto& b : want) b ^= 'x';
  EXPECT_EQ(key_of(link.record.pkey), want);
}

// The password is chosen backwards: base byte XOR wanted byte gives the character that produces
// it. Eight characters touch each key byte once. With these addresses, four bytes become 0xFF and
// byte 4 turns from 127 to 0, so five beeps are expected.
TEST_F(ChatKeys, BeepsOncePerKeyByteOfAllZerosOrAllOnes) {
  Key base = addresses(true);
  std::string password(8, ' ');
  int expected = 0;
  for (int i = 0; i < 8; ++i) {
    // bytes 0-3 become 0xFF, byte 4 becomes 0x00 where that needs no NUL, the rest 0x55
    uint8_t target = i < 4 ? 0xff : (i == 4 && base[i] != 0) ? 0x00 : 0x55;
    // Equal bytes would need a NUL in the password and end it early, so the target becomes 0x54
    // instead.
    if (base[i] == target) target = 0x55 ^ 0x01;
    password[i] = static_cast<char>(base[i] ^ target);
    expected += target == 0x00 || target == 0xff;
  }
  ASSERT_EQ(password.find('\0'), std::string::npos);
  key_build(&link.record, KEY_SEND, 3, password.c_str());
  EXPECT_EQ(ui_fake::count("chat_beep"), static_cast<size_t>(expected));
  EXPECT_GE(expected, 4);
}
