// receive_body: where a body ends, what is kept, and that only a body that
// arrived whole is acknowledged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "calls/answer.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {

constexpr const char* RECEIVED_OK = "Veskd: message received OK.\r\n";

struct ReceiveBody : ::testing::Test {
  loopback::Pair pair;
  CallRecord record;
  std::string body;
  int length = -1;
  std::thread taker;

  void SetUp() override {
    ui_fake::reset();
    answer_body_timeout_peer = 10;
    answer_body_timeout_person = 120;
    answer_body_total_peer = 120;
    answer_body_total_person = 600;
    memset(&record, 0, sizeof record);
    record.opts = CF_PRIVACY | CF_INCOMING;
  }
  void TearDown() override {
    if (taker.joinable()) taker.join();
    record.sock = -1;  // the pair owns the socket
    answer_body_timeout_peer = 10;
    answer_body_timeout_person = 120;
    answer_body_total_peer = 120;
  }

  // Starts receive_body on its own thread, as the answering thread runs it.
  void start(int capacity = 32767) {
    record.sock = pair.ours;
    taker = std::thread([this, capacity] {
      std::string buffer(static_cast<size_t>(capacity) + 1, '#');
      length = receive_body(&record, &buffer[0], capacity);
      body = buffer.c_str();
    });
  }
  std::string finish() {
    taker.join();
    pair.ours = record.sock;
    return body;
  }
  // Sends a piece and waits until the taker has read all of it, so that the
  // next piece arrives separately.
  void piece(const std::string& text) {
    pair.send(text);
    ASSERT_TRUE(loopback::wait_until([&] {
      uint32_t n = 1;
      return sock_pending(pair.ours, &n) == 0 && n == 0;
    }));
  }
};

}  // namespace

TEST_F(ReceiveBody, LoneDotLineEndsTheBodyAndIsCut) {
  ASSERT_TRUE(pair.ok());
  start();
  pair.send("hello\r\n.\r\n");
  EXPECT_EQ(finish(), "hello\r\n");
  EXPECT_EQ(length, 7);
  EXPECT_EQ(loopback::read_line(pair.peer, 5), RECEIVED_OK);
}

TEST_F(ReceiveBody, EmptyBody) {
  ASSERT_TRUE(pair.ok());
  start();
  pair.send(".\r\n");
  EXPECT_EQ(finish(), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(loopback::read_line(pair.peer, 5), RECEIVED_OK);
}

TEST_F(ReceiveBody, LineEndingInADotAtAPieceBoundaryIsBodyText) {
  ASSERT_TRUE(pair.ok());
  start();
  piece("see you at noon.\r\n");
  piece("bring the map.\r\n");
  pair.send("bye\r\n.\r\n");
  EXPECT_EQ(finish(), "see you at noon.\r\nbring the map.\r\nbye\r\n");
  EXPECT_EQ(loopback::read_line(pair.peer, 5), RECEIVED_OK);
}

TEST_F(ReceiveBody, TerminatorSplitAcrossPieces) {
  const char* splits[][2] = {
      {"hello\r\n.", "\r\n"}, {"hello\r\n", ".\r\n"}, {"hello\r", "\n.\r\n"}, {"hello\r\n.\r", "\n"}};
  for (const auto& s : splits) {
    loopback::Pair p;
    ASSERT_TRUE(p.ok());
    std::swap(pair.ours, p.ours);
    std::swap(pair.peer, p.peer);
    start();
    piece(s[0]);
    pair.send(s[1]);
    EXPECT_EQ(finish(), "hello\r\n") << s[0];
    EXPECT_EQ(loopback::read_line(pair.peer, 5), RECEIVED_OK);
  }
}

TEST_F(ReceiveBody, SilenceEndsTheBodyWithWhatCameButIsNotAcknowledged) {
  ASSERT_TRUE(pair.ok());
  answer_body_timeout_peer = 1;
  start();
  pair.send("half a thought");
  auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(), "half a thought");
  EXPECT_LT(loopback::elapsed_ms(begun), 5000);
  EXPECT_EQ(loopback::read_line(pair.peer, 1), "") << "a body that never ended is not reported as received";
}

// One byte a second keeps no line alive past the line's time limit, and
// lines that each come in time still end at the total limit.
TEST_F(ReceiveBody, TricklingCallerIsCutOffByTheLineAndTheTotalLimit) {
  ASSERT_TRUE(pair.ok());
  answer_body_timeout_peer = 2;
  answer_body_total_peer = 120;
  start();
  auto begun = std::chrono::steady_clock::now();
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      pair.send("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
  });
  finish();
  stop = true;
  trickle.join();
  EXPECT_LT(loopback::elapsed_ms(begun), 4000) << "the line limit counts from the line's start";

  loopback::Pair second;
  std::swap(pair.ours, second.ours);
  std::swap(pair.peer, second.peer);
  answer_body_timeout_peer = 10;
  answer_body_total_peer = 2;
  start();
  begun = std::chrono::steady_clock::now();
  stop = false;
  std::thread lines([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      pair.send("line\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  finish();
  stop = true;
  lines.join();
  EXPECT_LT(loopback::elapsed_ms(begun), 4000) << "the whole body has a limit too";
  EXPECT_EQ(loopback::read_line(pair.peer, 1), "");
}

TEST_F(ReceiveBody, PersonTypingGetsTheLongerTimeOut) {
  ASSERT_TRUE(pair.ok());
  answer_body_timeout_peer = 30;
  answer_body_timeout_person = 1;
  record.opts = CF_INCOMING;  // no privacy bit: not a copy of this program
  start();
  pair.send("typing");
  auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(), "typing");
  EXPECT_LT(loopback::elapsed_ms(begun), 10000);
}

TEST_F(ReceiveBody, PeerHangingUpKeepsWhatArrived) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  start();
  pair.send("cut off mid");
  pair.close_peer();
  EXPECT_EQ(finish(), "cut off mid");
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

// Beyond the capacity the body is read on to its terminator, so the stream
// stays in step; the caller hears that only the start was kept.
TEST_F(ReceiveBody, BodyLongerThanTheCapacityKeepsItsStartAndSaysSo) {
  ASSERT_TRUE(pair.ok());
  start(20);
  pair.send(std::string(5000, 'y') + "\r\n.\r\nNEXT\r\n");
  EXPECT_EQ(finish(), std::string(20, 'y'));
  EXPECT_EQ(length, 20);
  EXPECT_EQ(loopback::read_line(pair.peer, 5), "Veskd: message too long, only the first 20 characters were kept.\r\n");
  char rest[16] = {};
  EXPECT_EQ(sock_recv(pair.ours, rest, 6), 6);
  EXPECT_STREQ(rest, "NEXT\r\n") << "nothing after the terminator was taken";
}

// The largest text a copy sends, with the terminator it adds, fits whole.
TEST_F(ReceiveBody, LargestBodyACopySendsFitsWhole) {
  ASSERT_TRUE(pair.ok());
  start(BODY_WIRE_MAX);
  std::string text(32767, 'z');
  pair.send(text + "\r\n.\r\n");
  EXPECT_EQ(finish(), text + "\r\n");
  EXPECT_EQ(loopback::read_line(pair.peer, 5), RECEIVED_OK);
}
