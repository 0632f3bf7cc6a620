// net_recv, net_poll, net_send_text and net_close on real loopback sockets
// (lines: test_net_reader.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "calls/net.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

using loopback::Pair;

namespace {

// Exercises the receive, poll, send and close helpers on one end of a connected pair while the
// test drives the other end raw. The helpers take a pointer to the socket variable: when a call
// ends they set it to -1 and take one off active_calls, and the tests check both. The buffer
// starts zeroed, so short reads can be compared as strings. Tests that read in bulk first wait
// until the expected bytes are pending, since data may arrive in pieces.
struct NetIo : ::testing::Test {
  void SetUp() override { ui_fake::reset(); }
  void TearDown() override { ui_fake::reset(); }
  Pair pair;
  char buffer[1025] = {};
};

}  // namespace

TEST_F(NetIo, OneByteOrAllThatArrived) {
  ASSERT_TRUE(pair.ok());
  pair.send("abc");
  // Mode 0 takes a single byte even when more is waiting; the other two must remain for the bulk
  // read.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, 0, 0, 5), 1);  // one byte at a time
  EXPECT_STREQ(buffer, "a");
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(pair.ours, &n) == 0 && n == 2;
  }));
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, 0, 5), 2);
  EXPECT_STREQ(buffer, "bc");
}

TEST_F(NetIo, BulkReadStopsAtTheCapacity) {
  ASSERT_TRUE(pair.ok());
  pair.send("0123456789");
  // A guard just behind the capacity of 4. It also shows that no terminator is written there, so a
  // caller needs room of its own for one.
  buffer[4] = '#';
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(pair.ours, &n) == 0 && n == 10;
  }));
  EXPECT_EQ(net_recv(&pair.ours, buffer, 4, NET_BULK, 0, 5), 4);
  EXPECT_EQ(std::string(buffer, 5), "0123#");  // nothing written past the capacity
}

TEST_F(NetIo, SilentPeerTimesOutWithZeroAndTheSocketStaysOpen) {
  ASSERT_TRUE(pair.ok());
  // Without pumping and with it, the time limit has to work the same.
  for (int pump : {0, 1}) {
    int pumps = 0;
    ui_fake::on_pump([&] { ++pumps; });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, pump, 1), 0) << pump;
    long long ms = loopback::elapsed_ms(start);
    // A little under the full second, to allow for rounding in the timers.
    EXPECT_GE(ms, 950) << pump;
    EXPECT_LT(ms, 3000) << pump;
    EXPECT_NE(pair.ours, -1);
    if (pump) {
      // One second in 100 ms slices gives about ten pumps; five leaves room for a slow machine.
      EXPECT_GE(pumps, 5) << "pumped in 100 ms slices";
    } else {
      EXPECT_EQ(pumps, 0);
    }
  }
}

TEST_F(NetIo, CancelByClosingTheSocketInThePump) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  // Closes the socket from inside the running receive, on the same thread, so net_recv must look
  // at the variable again after each pump.
  ui_fake::on_pump([&] { net_close(&pair.ours); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, 1, 30), -1);
  EXPECT_LT(loopback::elapsed_ms(start), 2000);
  // 10038, not a socket, is how a caller tells a Cancel from a failure of the connection.
  EXPECT_EQ(sock_last_error(), 10038);
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

TEST_F(NetIo, PollTellsPendingDataNothingAndClose) {
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(net_poll(&pair.ours), NET_POLL_NONE);
  pair.send("x");
  ASSERT_TRUE(loopback::wait_until([&] { return net_poll(&pair.ours) == NET_POLL_DATA; }));
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, 0, 0, 5), 1) << "poll does not consume";
  int calls = active_calls.load();
  pair.close_peer();
  // The poll that notices the end also closes our side, so there is no separate net_close before
  // the checks below.
  ASSERT_TRUE(loopback::wait_until([&] { return net_poll(&pair.ours) != NET_POLL_NONE; }));
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
  // A socket that is already closed gives the same answer and is not counted a second time.
  EXPECT_EQ(net_poll(&pair.ours), NET_POLL_GONE);
}

TEST_F(NetIo, SendTextDeliversAndFailsOnAClosedSocket) {
  ASSERT_TRUE(pair.ok());
  EXPECT_TRUE(net_send_text(&pair.ours, "Veskc 0002 2 joe\r\n"));
  // An empty text counts as sent, and adds nothing to the line the peer reads next.
  EXPECT_TRUE(net_send_text(&pair.ours, ""));
  EXPECT_EQ(loopback::read_line(pair.peer, 5), "Veskc 0002 2 joe\r\n");
  net_close(&pair.ours);
  EXPECT_FALSE(net_send_text(&pair.ours, "more"));
}

TEST_F(NetIo, SendToAPeerThatWentAwayFailsAndCloses) {
  ASSERT_TRUE(pair.ok());
  pair.close_peer();
  std::string block(64 * 1024, 'z');
  int calls = active_calls.load();
  // The first sends may still be taken by the system; a later one fails.
  ASSERT_TRUE(loopback::wait_until([&] { return !net_send_text(&pair.ours, block.c_str()); }));
  // The failing send has closed the socket itself, so the caller must not go on using it.
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

TEST_F(NetIo, CloseTwiceCountsOnceAndKeepsTheLastError) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  // Closing makes system calls of its own; the error from before must survive them, so that it can
  // still be reported afterwards.
  sock_set_last_error(10054);
  net_close(&pair.ours);
  EXPECT_EQ(sock_last_error(), 10054);
  EXPECT_EQ(pair.ours, -1);
  // The variable is already -1, so this changes neither the count nor the number of notifications.
  net_close(&pair.ours);
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(ui_fake::count("ui_notify_main"), 1u);
  EXPECT_EQ(loopback::read_all(pair.peer, 5), "") << "the peer sees the close";
}

TEST_F(NetIo, CloseFromTwoThreadsAtOnceCountsOnce) {
  for (int round = 0; round < 50; ++round) {
    Pair p;
    ASSERT_TRUE(p.ok());
    int calls = active_calls.load();
    std::atomic<bool> go{false};
    std::thread a([&] {
      // Spins instead of sleeping, so that both closes start as nearly together as possible.
      while (!go) {
      }
      net_close(&p.ours);
    });
    go = true;
    net_close(&p.ours);
    a.join();
    // Just one of the two may take the socket out of the variable; if both did, the count would
    // drop by two and a number already reused could be closed.
    EXPECT_EQ(active_calls.load(), calls - 1);
  }
}

TEST_F(NetIo, PeerClosingIsReportedAsAShutDownNotAnOlderError) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  pair.close_peer();
  sock_set_last_error(SOCK_ENOTSOCK);  // left over from an earlier Cancel on this thread
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, 0, 5), -1);
  EXPECT_EQ(pair.ours, -1);
  // An orderly end makes the receive return 0 and sets no error, so net_recv has to set one, or
  // the old value would look like a Cancel.
  EXPECT_EQ(sock_last_error(), SOCK_ESHUTDOWN);
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, 0, 5), -1) << "closed socket";
}
