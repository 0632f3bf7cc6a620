// The web server over loopback: switching, time limits, counters, answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/core_temp_folder.h"
#include "tests/unit/test_net_loopback.h"
#include "web/http.h"
#include "web/http_collector.h"
#include "web/http_listener.h"
#include "web/http_queue.h"

using loopback::connect_to;
using loopback::read_all;
using loopback::send_text;
using loopback::wait_until;

namespace {

const std::string PAGE = "<html>hello</html>\n";

// Runs one whole exchange on a fresh connection. A failed connection gives a text that is neither
// empty nor a page, so it cannot pass for a silent close.
std::string ask(uint16_t port, const std::string& request, int seconds = 10) {
  int32_t s = connect_to(port);
  if (s == -1) return "(no connection)";
  send_text(s, request);
  std::string got = read_all(s, seconds);
  sock_shutdown_close(s);
  return got;
}

// The page while the server runs: as Setup writes it, under the settings lock.
void set_page(const std::string& path) {
  SettingsLock lock;
  snprintf(HttpFil, sizeof HttpFil, "%s", path.c_str());
}

std::string body_of(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  // An answer without a header gives a text of its own, so a check for an empty body fails then
  // too.
  return at == std::string::npos ? "(no header)" : answer.substr(at + 4);
}

class HttpServer : public ::testing::Test {
 protected:
  TempFolder folder;

  void SetUp() override {
    ASSERT_TRUE(folder.ok());
    ui_fake::reset();
    settings_defaults();
    TempFolder::write("page.htm", PAGE);
    snprintf(HttpFil, sizeof HttpFil, "%s/page.htm", folder.path().c_str());
    snprintf(HttpPic, sizeof HttpPic, "%s/none.gif", folder.path().c_str());
    ServerHttp = 1;
    HttpPort = 0;
    ServerTimeout = 2;
    HttpHeadTimeout = 2;
    LogLevel = 0;
    HttpHits = 0;
    HttpCache = 0;
    ASSERT_EQ(http_listener_start(), 0);
    ASSERT_TRUE(wait_until([] { return http_listener_port() != 0 && http_state.load() == 1; }));
    port = http_listener_port();
  }

  void TearDown() override {
    http_stop();
    EXPECT_TRUE(wait_until([] { return http_state.load() == 0; }));
  }

  uint16_t port = 0;
};

TEST_F(HttpServer, SwitchingOffClosesThePortAtOnceAndOnAgainServesAtOnce) {
  ServerHttp = 0;
  // The tests pass 1 when the server was on before the change and 0 when it was off. ServerHttp
  // and HttpPort already hold the new values by then.
  EXPECT_EQ(http_apply_setting(1), 0);
  // No connection waits for a listener that is gone.
  int32_t s = connect_to(port);
  EXPECT_EQ(s, -1);
  if (s != -1) sock_shutdown_close(s);
  EXPECT_TRUE(wait_until([] { return http_state.load() == 0; }));

  ServerHttp = 1;
  HttpPort = port;
  EXPECT_EQ(http_apply_setting(0), 0);
  ASSERT_TRUE(wait_until([] { return http_state.load() == 1; }));
  EXPECT_EQ(http_listener_port(), port);
  EXPECT_EQ(body_of(ask(port, "GET / HTTP/1.0\r\n\r\n")), PAGE);
  EXPECT_FALSE(ui_fake::saw("alert_box"));
}

TEST_F(HttpServer, ANewPortInSetupMovesTheServer) {
  loopback::Listening spare;  // a port known to be free once released
  uint16_t next = spare.port;
  sock_shutdown_close(spare.sock);
  spare.sock = -1;
  HttpPort = next;
  EXPECT_EQ(http_apply_setting(1), 0);
  // State 1 alone could still be the old listener's, so the port is checked along with it.
  ASSERT_TRUE(wait_until([&] { return http_listener_port() == next && http_state.load() == 1; }));
  EXPECT_EQ(connect_to(port), -1);
  EXPECT_EQ(body_of(ask(next, "GET / HTTP/1.0\r\n\r\n")), PAGE);
}

TEST_F(HttpServer, SilentClientIsDroppedWhileOthersAreServed) {
  int32_t silent = connect_to(port);
  ASSERT_NE(silent, -1);
  int32_t slow = connect_to(port);
  ASSERT_NE(slow, -1);
  send_text(slow, "GET / HT");
  auto start = std::chrono::steady_clock::now();
  // This client is answered within a second, less than the 2 s limit, so it did not have to wait
  // for the two stuck ones to be dropped.
  EXPECT_EQ(body_of(ask(port, "GET / HTTP/1.0\r\n\r\n")), PAGE);
  EXPECT_LT(loopback::elapsed_ms(start), 1000);
  // Both end after the head's time (2 s), unanswered.
  EXPECT_EQ(read_all(silent, 6), "");
  EXPECT_EQ(read_all(slow, 6), "");
  EXPECT_LT(loopback::elapsed_ms(start), 5000);
  sock_shutdown_close(silent);
  sock_shutdown_close(slow);
}

TEST_F(HttpServer, AnswersWithoutBodyForHeadAnd304) {
  std::string head404 = ask(port, "HEAD /x.gif HTTP/1.0\r\n\r\n");
  EXPECT_EQ(head404.rfind("HTTP/1.0 404 Not found\r\n", 0), 0u) << head404;
  EXPECT_EQ(body_of(head404), "");
  std::string get404 = ask(port, "GET /x.gif HTTP/1.0\r\n\r\n");
  EXPECT_NE(body_of(get404).find("The requested URL was not found"), std::string::npos);

  std::string head = ask(port, "HEAD / HTTP/1.0\r\n\r\n");
  EXPECT_NE(head.find("Content-Length: " + std::to_string(PAGE.size()) + "\r\n"), std::string::npos) << head;
  EXPECT_EQ(body_of(head), "");

  size_t at = head.find("Last-Modified: ");
  ASSERT_NE(at, std::string::npos);
  // "Last-Modified: " is 15 characters long. The rest of the line is the server's own date, sent
  // back unchanged because a 304 needs an exact match.
  std::string date = head.substr(at + 15, head.find("\r\n", at) - at - 15);
  std::string cached = ask(port, "GET / HTTP/1.0\r\nIf-Modified-Since: " + date + "\r\n\r\n");
  EXPECT_EQ(cached.rfind("HTTP/1.0 304 Not Modified.\r\n", 0), 0u) << cached;
  EXPECT_EQ(body_of(cached), "");
  EXPECT_EQ(HttpCache, 1);
}

TEST_F(HttpServer, TooLargeHeaderIs400AndUnreadBytesDoNotCostTheAnswer) {
  std::string huge = "GET /" + std::string(20000, 'a') + " HTTP/1.0\r\n\r\n";
  EXPECT_EQ(ask(port, huge).rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u);
  std::string junk(200000, 'j');
  // Closing a socket with unread data can make TCP reset the connection and throw away an answer
  // still on its way, so the server has to cope with the 200000 extra bytes.
  EXPECT_EQ(body_of(ask(port, "GET / HTTP/1.0\r\n\r\n" + junk)), PAGE);
}

TEST_F(HttpServer, EveryConcurrentHitIsCounted) {
  constexpr int CLIENTS = 60;
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < CLIENTS; ++i)
    clients.emplace_back([&] {
      // The threads just count; the checks follow after the joins, when served no longer changes.
      if (body_of(ask(port, "GET / HTTP/1.0\r\n\r\n", 20)) == PAGE) served += 1;
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(served.load(), CLIENTS);
  // Two unguarded increments at the same moment could lose a hit and leave this below 60.
  EXPECT_EQ(HttpHits, CLIENTS);
  EXPECT_TRUE(wait_until([] { return active_calls.load() == 0; }));
}

TEST_F(HttpServer, ACrowdOfSilentAndSlowClientsHoldsNoThreadAndVisitorsAreServedAtOnce) {
  constexpr int CROWD = 2 * HTTP_MAX_THREADS;
  HttpHeadTimeout = 30;
  std::vector<int32_t> crowd;
  for (int i = 0; i < CROWD; ++i) {
    int32_t s = connect_to(port);
    ASSERT_NE(s, -1);
    if (i % 2) send_text(s, "GET / HTTP/1.0\r\nX: ");
    crowd.push_back(s);
  }
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(body_of(ask(port, "GET / HTTP/1.0\r\n\r\n")), PAGE);
    EXPECT_LT(loopback::elapsed_ms(start), 1000);
  }
  EXPECT_EQ(active_calls.load(), 0) << "a waiting head took a request thread";
  // A slow head that comes whole is answered.
  send_text(crowd[1], "slow\r\n\r\n");
  EXPECT_EQ(body_of(read_all(crowd[1], 10)), PAGE);
  for (int32_t s : crowd) sock_shutdown_close(s);
}

TEST_F(HttpServer, AFullTableLetsTheLongestSilentGoSoThatANewcomerIsHeard) {
  HttpHeadTimeout = 60;
  struct rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  std::vector<int32_t> first, later;
  for (int i = 0; i < HTTP_PENDING_MAX; ++i) {
    int32_t s = connect_to(port);
    ASSERT_NE(s, -1);
    first.push_back(s);
  }
  int32_t visitor = connect_to(port);  // silent at first: it waits in the table
  ASSERT_NE(visitor, -1);
  for (int i = 0; i < 100; ++i) {
    int32_t s = connect_to(port);
    ASSERT_NE(s, -1);
    later.push_back(s);
  }
  // The oldest silent ones made room; the visitor is still heard.
  EXPECT_EQ(read_all(first[0], 10), "");
  send_text(visitor, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(body_of(read_all(visitor, 10)), PAGE);
  sock_shutdown_close(visitor);
  for (int32_t s : first) sock_shutdown_close(s);
  for (int32_t s : later) sock_shutdown_close(s);
}

TEST_F(HttpServer, WhileEveryThreadIsBusyHeadsWaitTheirTurnAndBeyondTheQueueAreRefusedAtOnce) {
  // A page that is a pipe holds every thread that opens it until a writer comes.
  const std::string pipe = folder.path() + "/held.htm";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  set_page(pipe);
  std::vector<int32_t> held;
  auto hold = [&] {
    int32_t s = connect_to(port);
    if (s != -1) send_text(s, "GET / HTTP/1.0\r\n\r\n");
    held.push_back(s);
    return s != -1;
  };
  for (int i = 0; i < HTTP_MAX_THREADS; ++i) ASSERT_TRUE(hold());
  ASSERT_TRUE(wait_until([] { return active_calls.load() == HTTP_MAX_THREADS; }, 10000));
  for (int i = 0; i < HTTP_QUEUE_MAX; ++i) ASSERT_TRUE(hold());
  // Once the queue is full, a newcomer is refused at once (HEAD with the header only).
  // Until the held heads are all queued, a newcomer may take a slot itself
  // (and a held one is refused in its place): those are counted.
  std::string answer;
  int newcomers_queued = 0;
  for (int i = 0; i < 50 && answer.rfind("HTTP/1.0 503", 0) != 0; ++i) {
    answer = ask(port, "GET / HTTP/1.0\r\n\r\n", 1);
    if (answer.rfind("HTTP/1.0 503", 0) != 0) newcomers_queued += 1;
  }
  EXPECT_EQ(answer.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << answer.substr(0, 80);
  EXPECT_NE(body_of(answer).find("503"), std::string::npos);
  auto start = std::chrono::steady_clock::now();
  answer = ask(port, "HEAD / HTTP/1.0\r\n\r\n", 10);
  EXPECT_EQ(answer.rfind("HTTP/1.0 503 Service Unavailable\r\n", 0), 0u) << answer.substr(0, 80);
  EXPECT_EQ(body_of(answer), "");
  EXPECT_LT(loopback::elapsed_ms(start), 500) << "a refusal waited";

  // The held threads let go: every waiting head is answered, none lost.
  set_page(folder.path() + "/page.htm");  // for the heads still waiting
  // A thread may reach the pipe after a first writer has come and gone, so a
  // writer keeps coming until every head is read.
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    while (!done.load()) {
      const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::yield();
    }
  });
  int served = 0, refused = 0;
  for (size_t i = HTTP_MAX_THREADS; i < held.size(); ++i) {
    const std::string got = read_all(held[i], 20);
    if (body_of(got) == PAGE) served += 1;
    if (got.rfind("HTTP/1.0 503", 0) == 0) refused += 1;
  }
  done = true;
  releaser.join();
  // None lost: each was answered, and only as many refused as newcomers took slots.
  EXPECT_EQ(served + refused, HTTP_QUEUE_MAX);
  EXPECT_LE(refused, newcomers_queued);
  for (int32_t s : held) sock_shutdown_close(s);
}

TEST_F(HttpServer, PortInUseIsReportedAndLeavesTheServerStopped) {
  HttpPort = port;  // the running server holds it
  http_stop();
  ASSERT_TRUE(wait_until([] { return http_state.load() == 0; }));
  loopback::Listening holder;
  HttpPort = holder.port;
  // The call returns 0 although the port is taken. The failure arrives through the alert box and
  // the return to state 0, so both are waited for.
  EXPECT_EQ(http_apply_setting(0), 0);
  EXPECT_TRUE(wait_until([] { return ui_fake::saw("alert_box", "could not bind to a socket"); }));
  EXPECT_TRUE(ui_fake::saw("alert_box", "Vesk HTTP Server FATAL error"));
  EXPECT_TRUE(wait_until([] { return http_state.load() == 0; }));
}

}  // namespace
