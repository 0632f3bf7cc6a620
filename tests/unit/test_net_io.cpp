// net_recv, net_poll, net_send_text and net_close on real loopback sockets.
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

// Every test gets a new connected pair, with `ours` already counted in active_calls. The reads
// mostly ask for 1023 bytes, which leaves room in the buffer for the closing NUL.
struct NetIo : ::testing::Test {
  void SetUp() override { ui_fake::reset(); }
  void TearDown() override { ui_fake::reset(); }
  Pair pair;
  char buffer[1025] = {};
};

}  // namespace

TEST_F(NetIo, LineModeWithStripRemovesTheLineEnd) {
  ASSERT_TRUE(pair.ok());
  pair.send("RING!\r\n\nlast\n");
  // With NET_STRIP the result is the length without the line end, 5 for "RING!". An empty line
  // therefore gives 0, as a time-out does; a lone "\n" ends a line as well.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE | NET_STRIP, 0, 5), 5);
  EXPECT_STREQ(buffer, "RING!");
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE | NET_STRIP, 0, 5), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE | NET_STRIP, 0, 5), 4);
  EXPECT_STREQ(buffer, "last");
  EXPECT_NE(pair.ours, -1);
}

TEST_F(NetIo, LineModeReadsOneLineAndLeavesTheRestInTheSocket) {
  ASSERT_TRUE(pair.ok());
  pair.send("Veskd 0002 81bf joe\r\nRING!\r\nraw bytes");
  // The lengths include CR LF: 19 + 2 = 21, then 5 + 2 = 7. Line mode must not take bytes beyond
  // the line end, because other code may read the rest in another mode.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 0, 5), 21);
  EXPECT_STREQ(buffer, "Veskd 0002 81bf joe\r\n");
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 0, 5), 7);
  EXPECT_STREQ(buffer, "RING!\r\n");
  // What follows the line is still there for a bulk read.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK, 0, 5), 9);
  EXPECT_STREQ(buffer, "raw bytes");
}

TEST_F(NetIo, ModesWithoutLineReturnWhatArrived) {
  ASSERT_TRUE(pair.ok());
  pair.send("abc");
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, 0, 0, 5), 1);  // one byte at a time
  EXPECT_STREQ(buffer, "a");
  // Both remaining bytes must have arrived first, since a bulk read takes what is there and might
  // return just "b".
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
  // The marker sits right behind the 4 bytes allowed. It must survive, so a read that fills the
  // capacity adds no NUL, and the caller has to keep a byte spare for one.
  buffer[4] = '#';
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(pair.ours, &n) == 0 && n == 10;
  }));
  EXPECT_EQ(net_recv(&pair.ours, buffer, 4, NET_BULK, 0, 5), 4);
  EXPECT_EQ(std::string(buffer, 5), "0123#");  // nothing written past the capacity
}

TEST_F(NetIo, BulkLineModeCollectsPiecesUntilALineEnd) {
  ASSERT_TRUE(pair.ok());
  pair.send("Veskd 0002 ");
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(pair.ours, &n) == 0 && n == 11;
  }));
  // Waiting until nothing is pending proves that net_recv took the first 11 bytes and went on
  // reading. The 8 characters of "81bf pat" then make 19, with the line end stripped.
  std::thread later([&] {
    // The rest arrives only once the first piece has been taken.
    loopback::wait_until([&] {
      uint32_t n = 1;
      return sock_pending(pair.ours, &n) == 0 && n == 0;
    });
    pair.send("81bf pat\r\n");
  });
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_BULK | NET_LINE | NET_STRIP, 0, 5), 19);
  later.join();
  EXPECT_STREQ(buffer, "Veskd 0002 81bf pat");
}

TEST_F(NetIo, SilentPeerTimesOutWithZeroAndTheSocketStaysOpen) {
  ASSERT_TRUE(pair.ok());
  // Runs once without and once with pumping: the limit is the same, but only the second may call
  // the pump.
  for (int pump : {0, 1}) {
    int pumps = 0;
    ui_fake::on_pump([&] { ++pumps; });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, pump, 1), 0) << pump;
    long long ms = loopback::elapsed_ms(start);
    // The limit is one second; 950 leaves some room for rounding of the clocks.
    EXPECT_GE(ms, 950) << pump;
    EXPECT_LT(ms, 3000) << pump;
    EXPECT_NE(pair.ours, -1);
    if (pump) {
      // One second in 100 ms slices makes about ten turns. Asking for five tolerates a slow
      // machine.
      EXPECT_GE(pumps, 5) << "pumped in 100 ms slices";
    } else {
      EXPECT_EQ(pumps, 0);
    }
  }
}

TEST_F(NetIo, TimeOutReturnsHalfALineThatCameInTime) {
  ASSERT_TRUE(pair.ok());
  pair.send("half");
  // A time-out does not throw away what has arrived: the 4 bytes come back though no line end was
  // seen.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 1, 1), 4);
  EXPECT_STREQ(buffer, "half");
}

TEST_F(NetIo, PeerClosingAfterHalfALineGivesTheHalfThenFails) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  pair.send("half a li");
  pair.close_peer();
  // The close is not reported with the data. This read returns the 9 bytes and leaves the socket
  // open; the next one finds the end, returns -1, closes the socket and lowers active_calls.
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 0, 5), 9);
  EXPECT_STREQ(buffer, "half a li");
  EXPECT_NE(pair.ours, -1);
  sock_set_last_error(SOCK_ENOTSOCK);  // left over from an earlier Cancel on this thread
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 0, 5), -1);
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(sock_last_error(), SOCK_ESHUTDOWN) << "the close is reported, not the older error";
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 0, 5), -1) << "closed socket";
}

TEST_F(NetIo, OverlongLineIsDiscardedAndReadingGoesOn) {
  ASSERT_TRUE(pair.ok());
  char big[1024];
  // The 1024 bytes without a line end fill the whole capacity, so they are dropped and reading
  // starts again at the front of the buffer.
  pair.send(std::string(1024, 'x') + "next\r\n");
  EXPECT_EQ(net_recv(&pair.ours, big, 1024, NET_LINE, 0, 5), 6);
  // The explicit length 7 keeps the NUL in the comparison, which shows that the short line was
  // terminated over the old x bytes.
  EXPECT_EQ(std::string(big, 7), std::string("next\r\n\0", 7));
}

TEST_F(NetIo, CancelByClosingTheSocketInThePump) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  // Closing the socket from the pump is how a running read is cancelled. It has to return long
  // before its 30 seconds are over, with 10038 as the error, and the call must be counted off only
  // once.
  ui_fake::on_pump([&] { net_close(&pair.ours); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, NET_LINE, 1, 30), -1);
  EXPECT_LT(loopback::elapsed_ms(start), 2000);
  EXPECT_EQ(sock_last_error(), 10038);
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

TEST_F(NetIo, PollTellsPendingDataNothingAndClose) {
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(net_poll(&pair.ours), 0);
  pair.send("x");
  // Even on loopback the data may take a moment to arrive, so the poll is repeated until it
  // answers.
  ASSERT_TRUE(loopback::wait_until([&] { return net_poll(&pair.ours) == 1; }));
  EXPECT_EQ(net_recv(&pair.ours, buffer, 1023, 0, 0, 5), 1) << "poll does not consume";
  int calls = active_calls.load();
  pair.close_peer();
  // The pending byte was read above, so the poll can now meet the close. It then closes our socket
  // and counts the call off itself, and later polls keep giving -1.
  ASSERT_TRUE(loopback::wait_until([&] { return net_poll(&pair.ours) != 0; }));
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(net_poll(&pair.ours), -1);
}

TEST_F(NetIo, SendTextDeliversAndFailsOnAClosedSocket) {
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(net_send_text(&pair.ours, "Veskc 0002 2 joe\r\n"), 1);
  // An empty text succeeds without sending anything, while a closed socket gives 0 and not -1.
  EXPECT_EQ(net_send_text(&pair.ours, ""), 1);
  EXPECT_EQ(loopback::read_line(pair.peer, 5), "Veskc 0002 2 joe\r\n");
  net_close(&pair.ours);
  EXPECT_EQ(net_send_text(&pair.ours, "more"), 0);
}

TEST_F(NetIo, SendToAPeerThatWentAwayFailsAndCloses) {
  ASSERT_TRUE(pair.ok());
  pair.close_peer();
  // A large block fills the system's buffers and provokes the peer's reset sooner. The failing
  // send closes the socket, so the caller need not do so.
  std::string block(64 * 1024, 'z');
  int calls = active_calls.load();
  // The first sends may still be taken by the system; a later one fails.
  ASSERT_TRUE(loopback::wait_until([&] { return net_send_text(&pair.ours, block.c_str()) == 0; }));
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
}

TEST_F(NetIo, CloseTwiceCountsOnceAndKeepsTheLastError) {
  ASSERT_TRUE(pair.ok());
  int calls = active_calls.load();
  // Closing makes system calls that could change the last error. It must survive, so that a caller
  // can close first and report the reason afterwards.
  sock_set_last_error(10054);
  net_close(&pair.ours);
  EXPECT_EQ(sock_last_error(), 10054);
  EXPECT_EQ(pair.ours, -1);
  // The second close finds -1 and does nothing: no further count, no second notification to the
  // main window.
  net_close(&pair.ours);
  EXPECT_EQ(active_calls.load(), calls - 1);
  EXPECT_EQ(ui_fake::count("ui_notify_main"), 1u);
  EXPECT_EQ(loopback::read_all(pair.peer, 5), "") << "the peer sees the close";
}

TEST_F(NetIo, CloseFromTwoThreadsAtOnceCountsOnce) {
  // A race shows only now and then, so it is tried 50 times, each with a new pair.
  for (int round = 0; round < 50; ++round) {
    Pair p;
    ASSERT_TRUE(p.ok());
    int calls = active_calls.load();
    std::atomic<bool> go{false};
    std::thread a([&] {
      // The thread spins instead of sleeping, so that both reach net_close at nearly the same
      // moment.
      while (!go) {
      }
      net_close(&p.ours);
    });
    go = true;
    net_close(&p.ours);
    a.join();
    // Only one of the two may take the socket. Two winners would give calls - 2 and close the
    // descriptor twice, which could hit a socket opened in between.
    EXPECT_EQ(active_calls.load(), calls - 1);
  }
}
