// Ending a call from another thread: net_hang_up wakes the socket's reader,
// and the reader, the owner, closes it as it leaves. Run under ThreadSanitizer
// too, where a close from the other thread would be a reported race.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "calls/net.h"
#include "calls/net_reader.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

using loopback::Pair;

namespace {

// True when the thread sleeps in the kernel (state S), as a blocked receive does.
bool thread_sleeps(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end_of_name = text.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < text.size() && text[end_of_name + 2] == 'S';
}

struct Reader {
  const char* name;
  // Reads from the owner's socket until the call ends; the result.
  std::function<int(int32_t* sock, bool* open_when_woken)> read;
};

int raw_receive(int32_t* sock, bool* open_when_woken) {
  char buffer[64];
  const int n = sock_recv(__atomic_load_n(sock, __ATOMIC_ACQUIRE), buffer, sizeof buffer);
  *open_when_woken = __atomic_load_n(sock, __ATOMIC_ACQUIRE) != -1;
  net_close(sock);  // the owner, on its way out
  return n;
}

int helper_receive(int32_t* sock, int mode) {
  char buffer[64];
  return net_recv(sock, buffer, sizeof buffer - 1, mode, 0, 0);
}

// The line reader, as the call lines are read: no time limit.
int line_receive(int32_t* sock) {
  NetReader reader;
  net_reader_init(&reader, sock, true);
  char line[64];
  int length = 0;
  const NetLineRule rule{NET_END_LF, NET_LONG_DROP, true};
  return net_reader_line(&reader, rule, line, sizeof line, &length, -1, false) == NET_LINE_OK ? length : -1;
}

}  // namespace

TEST(NetHangUp, WakesTheBlockedReaderWhichClosesOnce) {
  const Reader readers[] = {
      {"raw receive", raw_receive},
      {"net_recv, no time limit", [](int32_t* s, bool*) { return helper_receive(s, NET_BULK); }},
      {"line reader", [](int32_t* s, bool*) { return line_receive(s); }},
      {"net_recv, a byte at a time", [](int32_t* s, bool*) { return helper_receive(s, 0); }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    ui_fake::reset();
    Pair pair;
    ASSERT_TRUE(pair.ok());
    const int calls = active_calls.load();
    std::atomic<long> tid{0};
    std::atomic<bool> returned{false};
    bool open_when_woken = true;
    int result = 0;
    std::thread owner([&] {
      tid = syscall(SYS_gettid);
      result = reader.read(&pair.ours, &open_when_woken);
      returned = true;
    });
    ASSERT_TRUE(loopback::wait_until([&] { return tid.load() != 0 && thread_sleeps(tid.load()); }));
    net_hang_up(&pair.ours);
    const bool woke = loopback::wait_until([&] { return returned.load(); });
    if (!woke) pair.close_peer();  // never leave the thread blocked behind a failed check
    owner.join();
    ASSERT_TRUE(woke);
    EXPECT_LE(result, 0);
    EXPECT_TRUE(open_when_woken) << "the hang-up left the socket to its owner";
    EXPECT_EQ(pair.ours, -1);
    EXPECT_EQ(active_calls.load(), calls - 1);
    EXPECT_EQ(ui_fake::count("ui_notify_main"), 1u);
    EXPECT_EQ(loopback::read_all(pair.peer, 5), "") << "the peer sees the end";
  }
}

TEST(NetHangUp, LeavesTheCountAndTheSocketToTheOwnerAndNothingOnceClosed) {
  ui_fake::reset();
  Pair pair;
  ASSERT_TRUE(pair.ok());
  const int calls = active_calls.load();
  const int32_t number = pair.ours;
  sock_set_last_error(SOCK_ECONNRESET);
  net_hang_up(&pair.ours);
  net_hang_up(&pair.ours);
  EXPECT_EQ(pair.ours, number);
  EXPECT_EQ(active_calls.load(), calls);
  EXPECT_EQ(sock_last_error(), SOCK_ECONNRESET) << "a hang-up keeps the thread's error";
  char buffer[8];
  EXPECT_EQ(net_recv(&pair.ours, buffer, sizeof buffer - 1, NET_BULK, 0, 5), -1);
  EXPECT_EQ(sock_last_error(), SOCK_ENOTSOCK) << "read as a call a Cancel ended";
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(active_calls.load(), calls - 1);
  net_hang_up(&pair.ours);
  EXPECT_EQ(pair.ours, -1);
  EXPECT_EQ(ui_fake::count("ui_notify_main"), 1u);
}

// A thread that borrows the socket (a chat's receive worker) ends the call
// with the helpers' own close on failure, which only hangs up there.
TEST(NetHangUp, ABorrowingThreadsCloseOnlyHangsUp) {
  ui_fake::reset();
  Pair pair;
  ASSERT_TRUE(pair.ok());
  const int calls = active_calls.load();
  const int32_t number = pair.ours;
  int result = 0;
  std::thread borrower([&] {
    NetBorrowing borrowing;
    pair.send("x");
    char buffer[8];
    net_recv(&pair.ours, buffer, sizeof buffer - 1, NET_BULK, 0, 5);
    pair.close_peer();
    result = net_recv(&pair.ours, buffer, sizeof buffer - 1, NET_BULK, 0, 5);
  });
  borrower.join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(pair.ours, number);
  EXPECT_EQ(active_calls.load(), calls);
  net_close(&pair.ours);
  EXPECT_EQ(active_calls.load(), calls - 1);
}
