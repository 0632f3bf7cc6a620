/*
 * Checks the flat block in which a call request travels: a four-byte kind, then a target field and
 * a text field at fixed offsets. build() makes such a block with forward_build(), and decode()
 * hands one to forward_decode() with the matching tag, so a test can go through both ends or
 * change the bytes in between. Decoded requests belong to the caller and are released by the
 * Request wrapper. The last test covers the mutex and window names, which are formed from a port
 * number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/forward.h"
#include "core/ipc.h"

namespace {

// Owns the request and frees it at the end of the scope, also when an ASSERT leaves the test
// early. It must not be copied, as both copies would free the same request.
struct Request {
  CallRequest* r;
  explicit Request(CallRequest* request) : r(request) {}
  ~Request() { call_request_free(r); }
  CallRequest* operator->() const { return r; }
};

std::vector<unsigned char> build(int kind, const char* target, const char* text) {
  Request request(call_request_new(kind, target, text));
  // The 0xAA fill makes a byte that forward_build() fails to write show up as non-zero.
  std::vector<unsigned char> block(FORWARD_BLOCK_SIZE, 0xAA);
  forward_build(request.r, block.data());
  return block;
}

CallRequest* decode(const std::vector<unsigned char>& block) {
  return forward_decode(FORWARD_TAG, block.data(), block.size());
}

}  // namespace

TEST(ForwardBlock, LayoutIsFixed) {
  EXPECT_EQ(FORWARD_BLOCK_SIZE, 33052u);
  EXPECT_EQ(FORWARD_TARGET_OFFSET, 4u);
  EXPECT_EQ(FORWARD_TEXT_OFFSET, 284u);
  EXPECT_EQ(FORWARD_TAG, 0xdeadbeefu);

  // Four different bytes reveal the byte order: the lowest, 0x04, comes first and 0x01 last.
  std::vector<unsigned char> block = build(0x01020304, "pc7", "hi");
  EXPECT_EQ(block[0], 0x04);  // little-endian kind
  EXPECT_EQ(block[3], 0x01);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[4])), "pc7");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[284])), "hi");
  // Unused bytes of each field are cleared, not left over from before.
  EXPECT_EQ(block[4 + 279], 0);
  EXPECT_EQ(block[FORWARD_BLOCK_SIZE - 1], 0);
}

TEST(ForwardBlock, RoundTripKeepsKindTargetAndText) {
  struct Case {
    int kind;
    const char* target;
    const char* text;
  } cases[] = {
      {2, "pc7", "call me"},
      {1, "bob@pc7:2000+note", "Hello, are you there?\r\nsecond line"},
      {0, " pc7", ""},
      {-7, "x", "negative kinds travel too"},
      {99, "", "any other kind"},
  };
  for (const Case& c : cases) {
    // The block is a temporary that is gone after this statement, so the checks below need the
    // request to hold its own copies of the texts.
    Request back(decode(build(c.kind, c.target, c.text)));
    ASSERT_NE(back.r, nullptr) << c.target;
    EXPECT_EQ(back->kind, c.kind);
    EXPECT_STREQ(back->target, c.target);
    EXPECT_STREQ(back->text, c.text);
  }
}

TEST(ForwardBlock, AbsentTextsTravelEmpty) {
  std::vector<unsigned char> block(FORWARD_BLOCK_SIZE, 0xAA);
  forward_build(nullptr, block.data());
  Request none(decode(block));
  ASSERT_NE(none.r, nullptr);
  EXPECT_EQ(none->kind, 0);
  EXPECT_STREQ(none->target, "");
  EXPECT_STREQ(none->text, "");

  Request only_target(decode(build(3, "pc7", nullptr)));
  ASSERT_NE(only_target.r, nullptr);
  EXPECT_EQ(only_target->kind, 3);
  EXPECT_STREQ(only_target->target, "pc7");
  EXPECT_STREQ(only_target->text, "");
}

TEST(ForwardBlock, LongTextsAreCutToTheirFields) {
  // The target field is 284 - 4 = 280 bytes and the text field 33052 - 284 = 32768, which leaves
  // 279 and 32767 characters beside the NUL.
  std::string target(400, 't');
  std::string text(40000, 'x');
  std::vector<unsigned char> block = build(2, target.c_str(), text.c_str());
  EXPECT_EQ(block[FORWARD_TEXT_OFFSET - 1], 0);  // target field keeps its NUL
  EXPECT_EQ(block[FORWARD_BLOCK_SIZE - 1], 0);   // so does the text field
  Request back(decode(block));
  ASSERT_NE(back.r, nullptr);
  EXPECT_EQ(std::string(back->target), std::string(279, 't'));
  EXPECT_EQ(std::string(back->text), std::string(32767, 'x'));
}

TEST(ForwardBlock, FieldsWithoutNulEndAtTheFieldEnd) {
  std::vector<unsigned char> block(FORWARD_BLOCK_SIZE, 0);
  // forward_build() leaves a NUL in both fields, so a full field has to be made by hand. The
  // decoder must stop at the field's size and still end its own copy.
  memset(&block[FORWARD_TARGET_OFFSET], 'a', FORWARD_TARGET_SIZE);
  memset(&block[FORWARD_TEXT_OFFSET], 'b', FORWARD_TEXT_SIZE);
  Request back(decode(block));
  ASSERT_NE(back.r, nullptr);
  // The target's run does not spill into the text field.
  EXPECT_EQ(std::string(back->target), std::string(FORWARD_TARGET_SIZE, 'a'));
  EXPECT_EQ(std::string(back->text), std::string(FORWARD_TEXT_SIZE, 'b'));
}

TEST(ForwardBlock, TextEndsAtItsFirstNul) {
  std::vector<unsigned char> block = build(1, "pc7", "hello");
  // "hello" takes bytes 0 to 4 and its NUL byte 5, so junk from byte 6 on leaves the NUL in place.
  // The target's NUL at byte 3 is kept in the same way.
  memcpy(&block[FORWARD_TEXT_OFFSET + 6], "junk", 4);
  memcpy(&block[FORWARD_TARGET_OFFSET + 4], "more", 4);
  Request back(decode(block));
  ASSERT_NE(back.r, nullptr);
  EXPECT_STREQ(back->target, "pc7");
  EXPECT_STREQ(back->text, "hello");
}

TEST(ForwardBlock, OtherTagsLengthsAndNoDataAreRejected) {
  std::vector<unsigned char> block = build(2, "pc7", "call me");
  std::vector<unsigned char> longer(block);
  longer.push_back(0);
  EXPECT_EQ(forward_decode(0xdeadbeee, block.data(), block.size()), nullptr);
  EXPECT_EQ(forward_decode(0, block.data(), block.size()), nullptr);
  EXPECT_EQ(forward_decode(FORWARD_TAG, block.data(), block.size() - 1), nullptr);
  EXPECT_EQ(forward_decode(FORWARD_TAG, longer.data(), longer.size()), nullptr);
  EXPECT_EQ(forward_decode(FORWARD_TAG, block.data(), 0), nullptr);
  EXPECT_EQ(forward_decode(FORWARD_TAG, nullptr, FORWARD_BLOCK_SIZE), nullptr);
  int no_memory = 0;
  EXPECT_EQ(forward_decode(FORWARD_TAG, block.data(), 12, &no_memory), nullptr);
  EXPECT_EQ(no_memory, 0);  // a foreign message is not a memory failure
}

TEST(InstanceNames, FollowThePortInDecimal) {
  char name[32];
  ipc_mutex_name(name, sizeof name, 54637);
  EXPECT_STREQ(name, "VeskMutex54637");
  ipc_window_name(name, sizeof name, 5000);
  EXPECT_STREQ(name, "Vesk:ipc:5000");
  ipc_window_name(name, sizeof name, 0);
  EXPECT_STREQ(name, "Vesk:ipc:0");
  ipc_mutex_name(name, 6, 54637);  // a short buffer is cut, never overrun
  EXPECT_STREQ(name, "VeskM");
}
