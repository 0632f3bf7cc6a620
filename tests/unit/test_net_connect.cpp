// net_connect_call against loopback listeners: success, refusal, quiet
// records, unknown hosts and a cancel while the connect is under way.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "calls/net.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {

struct NetConnect : ::testing::Test {
  void SetUp() override {
    ui_fake::reset();
    call_record_init(&record);
    snprintf(record.host, sizeof record.host, "127.0.0.1");
  }
  void TearDown() override {
    net_close(&record.sock);
    ui_fake::reset();
  }
  CallRecord record;
};

// A port with nothing listening on it.
uint16_t closed_port() {
  // The listener gets a free port from the system, and the number is copied out before the
  // destructor closes it.
  loopback::Listening l;
  return l.port;  // closed again when l goes
}

}  // namespace

TEST_F(NetConnect, ConnectsAndCountsTheCall) {
  loopback::Listening l;
  // The port stays 0 when the listener could not be set up.
  ASSERT_NE(l.port, 0);
  record.port = l.port;
  int calls = active_calls.load();
  time_t before = time(nullptr);
  EXPECT_TRUE(net_connect_call(&record));
  ASSERT_NE(record.sock, -1);
  EXPECT_EQ(active_calls.load(), calls + 1);
  EXPECT_GE(record.time, before);
  EXPECT_EQ(record.addr.family, 2);
  const unsigned char* port = reinterpret_cast<const unsigned char*>(&record.addr.port);
  // The port is stored high byte first, whatever the machine's own order: 5000, or 0x1388, is kept
  // as 0x13, 0x88.
  EXPECT_EQ((port[0] << 8) | port[1], l.port);
  EXPECT_TRUE(ui_fake::saw("ui_notify_main"));
  EXPECT_FALSE(ui_fake::saw("alert_box"));

  // The socket is blocking again and carries data both ways.
  int32_t peer = sock_accept(l.sock, nullptr);
  ASSERT_NE(peer, -1);
  EXPECT_TRUE(net_send_text(&record.sock, "hi\r\n"));
  EXPECT_EQ(loopback::read_line(peer, 5), "hi\r\n");
  loopback::send_text(peer, "Veskd 0002 81bf pat\r\n");
  char line[1024] = {};
  // A bulk read returns what has arrived so far, so the test waits for the full 21 bytes (19
  // characters and CR LF) before it reads.
  ASSERT_TRUE(loopback::wait_until([&] {
    uint32_t n = 0;
    return sock_pending(record.sock, &n) == 0 && n == 21;
  }));
  EXPECT_EQ(net_recv(&record.sock, line, 1023, NET_BULK, 1, 5), 21);
  sock_shutdown_close(peer);
}

TEST_F(NetConnect, RefusedConnectIsReportedUnlessQuiet) {
  record.port = closed_port();
  int calls = active_calls.load();
  EXPECT_FALSE(net_connect_call(&record));
  EXPECT_EQ(record.sock, -1);
  // The error is kept in the record in its Winsock number, the form net_error_text takes.
  EXPECT_EQ(record.serr, 10061);
  EXPECT_EQ(active_calls.load(), calls);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, std::string("Could Not Connect\n127.0.0.1\n") + net_error_text(10061));

  ui_fake::reset();
  // The quiet option silences only the alert; the result and serr are the same. The record is used
  // again after the failure without a new initialisation.
  record.opts |= CF_QUIET;
  EXPECT_FALSE(net_connect_call(&record));
  EXPECT_EQ(record.serr, 10061);
  EXPECT_FALSE(ui_fake::saw("alert_box"));
}

TEST_F(NetConnect, UnknownHostIsReportedWithTheLookUpError) {
  // The top-level name "invalid" is reserved and never resolves.
  snprintf(record.host, sizeof record.host, "no-such-host.invalid");
  record.port = 1;
  int calls = active_calls.load();
  EXPECT_FALSE(net_connect_call(&record));
  EXPECT_EQ(record.sock, -1);
  // Resolvers differ in which look-up error they give for such a name, so the range is checked.
  EXPECT_GE(record.serr, 11001);
  EXPECT_LE(record.serr, 11004);
  EXPECT_EQ(active_calls.load(), calls);
  EXPECT_TRUE(ui_fake::saw("alert_box", "Can not get address for host\nno-such-host.invalid\n"));
}

TEST_F(NetConnect, CancelByClosingTheSocketEndsAPendingConnect) {
  // A listener whose queue is full leaves further connects hanging.
  loopback::Listening l;
  ASSERT_NE(l.port, 0);
  // Listening again with a queue length of 0 shrinks the queue of 5 that the helper asked for, so
  // fewer fillers are needed.
  sock_listen(l.sock, 0);
  std::vector<int32_t> fillers;
  CallAddress to = loopback::address_of(l.port);
  bool hanging = false;
  for (int i = 0; i < 16 && !hanging; ++i) {
    int32_t s = sock_stream();
    sock_set_nonblocking(s, true);
    int r = sock_connect_start(s, &to);
    if (r == 1) r = sock_connect_wait(s, 300);
    // The fillers stay open until the end of the test, as closing one could free its place in the
    // queue.
    fillers.push_back(s);
    hanging = r == 0;
  }
  if (!hanging) GTEST_SKIP() << "this system completes every loopback connect";

  record.port = l.port;
  int calls = active_calls.load();
  int pumps = 0;
  ui_fake::on_pump([&] {
    // Closes once, on the third pump, when the connect is already waiting. This is what a Cancel
    // from the user interface does.
    if (++pumps == 3) net_close(&record.sock);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(net_connect_call(&record));
  EXPECT_LT(loopback::elapsed_ms(start), 3000);
  EXPECT_EQ(record.sock, -1);
  // The closed socket is reported as a cancelled call (10004), not as a bad descriptor.
  EXPECT_EQ(record.serr, 10004);
  // net_close takes one off for a connected call, but this one was never counted, so the number
  // must not drop.
  EXPECT_EQ(active_calls.load(), calls);
  EXPECT_TRUE(ui_fake::saw("alert_box", std::string("Could Not Connect\n127.0.0.1\n") + net_error_text(10004)));
  for (int32_t s : fillers) sock_shutdown_close(s);
}
