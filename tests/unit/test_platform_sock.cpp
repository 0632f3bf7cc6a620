// The socket helpers that are the same on every system: the dotted form,
// a socket's own address and port, and the wait on many sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "platform/sock.h"
#include "tests/unit/test_net_loopback.h"

TEST(PlatformSock, DottedForm) {
  const struct { const char* text; } cases[] = {{"127.0.0.1"}, {"0.0.0.0"}, {"255.255.255.255"}, {"10.1.200.3"}};
  for (const auto& c : cases) {
    uint32_t address = 0;
    ASSERT_TRUE(sock_parse_dotted(c.text, &address));
    char text[16];
    sock_dotted(address, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  char cut[8];
  uint32_t address = 0;
  ASSERT_TRUE(sock_parse_dotted("192.168.100.200", &address));
  sock_dotted(address, cut, sizeof cut);
  EXPECT_STREQ(cut, "192.168");
}

TEST(PlatformSock, OwnAddressAndPort) {
  loopback::Listening l;
  ASSERT_NE(l.port, 0);
  const int32_t s = loopback::connect_to(l.port);
  ASSERT_NE(s, -1);
  char text[16];
  sock_dotted(sock_own_address(s), text, sizeof text);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_NE(sock_local_port(s), 0);
  EXPECT_NE(sock_local_port(s), l.port);
  sock_shutdown_close(s);
  EXPECT_EQ(sock_own_address(-1), 0u);
  EXPECT_EQ(sock_local_port(-1), 0);
}

TEST(PlatformSock, WaitManyMarksTheReadyOnes) {
  loopback::Pair quiet;
  loopback::Pair talking;
  ASSERT_TRUE(quiet.ok() && talking.ok());
  const int32_t socks[] = {quiet.ours, talking.ours};
  uint8_t ready[] = {7, 7};
  talking.send("x");
  EXPECT_EQ(sock_wait_many(socks, 2, ready, 5000), 1);
  EXPECT_EQ(ready[0], 0);
  EXPECT_EQ(ready[1], 1);

  EXPECT_EQ(sock_wait_many(socks, -1, ready, 0), -1);
  EXPECT_EQ(sock_last_error(), 10022);
  EXPECT_EQ(sock_wait_many(socks, SOCK_WAIT_MANY_MAX + 1, ready, 0), -1);
  EXPECT_EQ(sock_wait_many(nullptr, 0, nullptr, 0), 0);
}

// A server sets the blocking mode once on its listener: every connection
// accepted from it has it, as Windows Sockets gives it.
TEST(PlatformSock, AConnectionHasItsListenersBlockingMode) {
  loopback::Listening l;
  ASSERT_NE(l.port, 0);
  ASSERT_EQ(sock_set_nonblocking(l.sock, true), 0);
  const int32_t caller = loopback::connect_to(l.port);
  ASSERT_NE(caller, -1);
  ASSERT_EQ(sock_wait_readable(l.sock, 5000), 1);
  CallAddress peer{};
  const int32_t c = sock_accept(l.sock, &peer);
  ASSERT_NE(c, -1);
  // Should the read wait after all, the caller's end makes it return.
  std::promise<void> read;
  std::thread ender([&, done = read.get_future()] {
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) sock_shutdown(caller);
  });
  char byte;
  const int got = sock_recv(c, &byte, 1);
  const int error = sock_last_error();
  read.set_value();
  ender.join();
  EXPECT_EQ(got, -1) << "nothing sent yet: no wait for it";
  EXPECT_EQ(error, SOCK_EWOULDBLOCK);
  sock_shutdown_close(c);
  sock_shutdown_close(caller);
}
