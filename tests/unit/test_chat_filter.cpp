// The Telnet subset of the chat stream: what is kept, what is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/test_chat_support.h"

namespace {

// Feeds pieces of received bytes to chat_filter and checks both of its results: the text left in
// the buffer and the bytes sent back on the record's socket. Pieces with codes such as 0xff are
// built from ints by bytes() and pass through filter(), which works on a copy. The raw peer of a
// RawLink then reads the answers, while a record without a socket shows what a failed send
// returns.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

int filter(CallRecord* record, std::string piece, std::string* kept) {
  std::vector<char> buffer(piece.begin(), piece.end());
  buffer.push_back('\0');
  // The length leaves out the NUL pushed above; that spare byte holds the terminator when nothing
  // is dropped, as for "hello", where n is 5.
  int n = chat_filter(record, buffer.data(), static_cast<int>(piece.size()));
  if (n >= 0) {
    *kept = std::string(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
  }
  return n;
}

TEST(ChatFilter, KeepsTextAndAnswersTheSubset) {
  struct Case {
    const char* name;
    std::string piece;
    std::string kept;
    std::string answer;
  };
  // In ff ff f6 x y the first 0xff is text because another 0xff follows it, the second opens f6,
  // and f6 swallows x: 0xff and y stay, 0x07 goes out.
  const std::vector<Case> cases = {
      {"plain", "hello", "hello", ""},
      {"nul dropped", std::string("a\0b\0", 4), "ab", ""},
      {"are you there swallows the next byte", bytes({0xff, 0xf6, 'A'}), "", bytes({0x07})},
      {"are you there at the end", bytes({'z', 0xff, 0xf6}), "z", bytes({0x07})},
      {"do is refused", bytes({'x', 0xff, 0xfd, 0x18, 'y'}), "xy", bytes({0xff, 0xfc, 0x18})},
      {"will echo is agreed", bytes({0xff, 0xfb, 0x01}), "", bytes({0xff, 0xfd, 0x01})},
      {"will flow control is agreed", bytes({0xff, 0xfb, 33}), "", bytes({0xff, 0xfd, 33})},
      {"other will is refused", bytes({0xff, 0xfb, 0x03, 'k'}), "k", bytes({0xff, 0xfe, 0x03})},
      {"code below 0x80 after will is a telnet option", bytes({0xff, 0xfb, 0x02}), "", bytes({0xff, 0xfe, 0x02})},
      {"missing option counts as 0", bytes({'q', 0xff, 0xfd}), "q", bytes({0xff, 0xfc, 0x00})},
      {"0xff last is a character", bytes({'a', 0xff}), bytes({'a', 0xff}), ""},
      {"0xff before another byte is a character", bytes({0xff, 'Q', 0xff, 0xff}), bytes({0xff, 'Q', 0xff, 0xff}), ""},
      {"0xff then a command", bytes({0xff, 0xff, 0xf6, 'x', 'y'}), bytes({0xff, 'y'}), bytes({0x07})},
      {"several answers in order", bytes({0xff, 0xf6, 0, 0xff, 0xfd, 5, 'e'}), "e", bytes({0x07, 0xff, 0xfc, 5})},
  };
  for (const Case& c : cases) {
    chat_test::RawLink link;
    ASSERT_TRUE(link.ok());
    std::string kept;
    ASSERT_EQ(filter(&link.record, c.piece, &kept), static_cast<int>(c.kept.size())) << c.name;
    EXPECT_EQ(kept, c.kept) << c.name;
    // Reads only the expected length, at once when that is zero, so a surplus answer is still
    // waiting for the next check.
    EXPECT_EQ(chat_test::read_bytes(link.peer, c.answer.size()), c.answer) << c.name;
    EXPECT_TRUE(chat_test::nothing_waiting(link.peer)) << c.name << ": more was answered";
  }
}

TEST(ChatFilter, AnswersGoOutUnderTheOutgoingLevel) {
  chat_test::RawLink link;
  ASSERT_TRUE(link.ok());
  chat_set_level_out(&link.record, 1);
  std::string kept;
  ASSERT_EQ(filter(&link.record, bytes({0xff, 0xf6, 0}), &kept), 0);
  EXPECT_EQ(chat_test::read_bytes(link.peer, 1), bytes({0xf8}));  // 0x07 complemented
}

TEST(ChatFilter, AFailedAnswerEndsTheFilter) {
  CallRecord record;
  call_record_init(&record);  // no socket
  std::string kept;
  // The 'a' ahead of the command is lost to the caller too, as -1 takes the place of the count.
  // The second piece needs no answer, so it passes without a socket.
  EXPECT_EQ(filter(&record, bytes({'a', 0xff, 0xf6, 'b'}), &kept), -1);
  EXPECT_EQ(filter(&record, "no commands", &kept), 11);
}

}  // namespace
