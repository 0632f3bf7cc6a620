// One dynamic-DNS update against a stand-in service on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "core/settings.h"
#include "dyndns/dyndns_update.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Accepts one connection, keeps the request's header, then answers with
// `answer` and closes (or, with `silent`, holds the line after it until told
// to go).
class Service {
 public:
  explicit Service(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
    worker_ = std::thread([this] { serve(); });
  }
  ~Service() {
    done_ = true;
    worker_.join();
  }
  uint16_t port() const { return listening_.port; }
  std::string request() const { return request_; }
  bool called() const { return called_.load(); }

 private:
  void serve() {
    while (!done_) {
      if (sock_wait_readable(listening_.sock, 50) != 1) continue;
      int32_t c = sock_accept(listening_.sock, nullptr);
      if (c == -1) continue;
      called_ = true;
      std::string got;
      while (got.find("\r\n\r\n") == std::string::npos && !done_) {
        if (sock_wait_readable(c, 50) != 1) continue;
        char b[512];
        int n = sock_recv(c, b, sizeof b);
        if (n <= 0) break;
        got.append(b, static_cast<size_t>(n));
      }
      request_ = got;
      loopback::send_text(c, answer_);
      while (silent_ && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      sock_shutdown_close(c);
    }
  }

  loopback::Listening listening_;
  std::string answer_;
  bool silent_;
  std::string request_;
  std::atomic<bool> called_{false};
  std::atomic<bool> done_{false};
  std::thread worker_;
};

const char* const CONFIRMED =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>\r\n\r\n<!-- MS3V STATUS:OK updated --> x\r\nrest\r\n";

class DynDnsUpdate : public ::testing::Test {
 protected:
  CallRecord record;

  void SetUp() override {
    ui_fake::reset();
    settings_defaults();
    snprintf(DynaSite, sizeof DynaSite, "%s", "me");
    snprintf(DynaDomn, sizeof DynaDomn, "%s", ".example.net");
    snprintf(DynaUser, sizeof DynaUser, "%s", "user");
    snprintf(DynaPass, sizeof DynaPass, "%s", "s3cret-pw");
    snprintf(DynaUrl, sizeof DynaUrl, "%s", "/nic?domain=%s&act=%s&raw=%n%x");
    DynaAddr = 0;
    DynaTime = 0;
    ServerTimeout = 5;
    call_record_init(&record);
    record.sock = -1;
  }

  void serve_at(uint16_t port) { snprintf(DynaServ, sizeof DynaServ, "127.0.0.1:%u", port); }

  std::vector<std::string> entries(bool results_only = false) {
    std::vector<std::string> out;
    for (const ui_fake::Event& e : ui_fake::events_of("dyndns_list_entry"))
      if (!results_only || e.value == 1) out.push_back(e.text);
    return out;
  }

  bool shows(const std::string& part) {
    for (const std::string& e : entries())
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  void expect_no_password() {
    for (const ui_fake::Event& e : ui_fake::events()) EXPECT_EQ(e.text.find(DynaPass), std::string::npos) << e.text;
  }
};

TEST_F(DynDnsUpdate, IncompleteAccountIsRefusedWithoutAConnection) {
  struct Row {
    const char* site;
    const char* user;
    const char* password;
  } rows[] = {{"", "user", "secret"}, {"me", "us", "secret"}, {"me", "user", "pw"}};
  Service service(CONFIRMED);
  serve_at(service.port());
  for (const Row& row : rows) {
    ui_fake::reset();
    snprintf(DynaSite, sizeof DynaSite, "%s", row.site);
    snprintf(DynaUser, sizeof DynaUser, "%s", row.user);
    snprintf(DynaPass, sizeof DynaPass, "%s", row.password);
    EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), -1);
    EXPECT_EQ(entries(true), (std::vector<std::string>{"Your account data is not valid.",
                                                       "Please examine the 'DynDNS' setup panel."}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(service.called());
}

TEST_F(DynDnsUpdate, ConfirmedActivationSendsTheExactRequest) {
  Service service(CONFIRMED);
  serve_at(service.port());
  const int before = static_cast<int>(time(nullptr));
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 0);
  EXPECT_EQ(service.request(),
            "GET /nic?domain=me&act=act&raw=%n%x HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                "\r\nPragma: no-cache\r\nAccept: text/html, text/plain, */*\r\n"
                "User-Agent: Vesk/1.42\r\nAuthorization: Basic dXNlcjpzM2NyZXQtcHc=\r\n\r\n");
  std::vector<std::string> results = entries(true);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], "HOST me.example.net ACTIVATED");
  EXPECT_EQ(results[2], "STATUS:OK updated .");
  EXPECT_GE(DynaTime, before);
  EXPECT_EQ(static_cast<uint32_t>(DynaAddr), net_local_address(nullptr));
  EXPECT_TRUE(ui_fake::saw("dyndns_time_text", "IP Updated at "));
  EXPECT_EQ(record.sock, -1);
  expect_no_password();
}

TEST_F(DynDnsUpdate, DeactivationClearsTheAddress) {
  Service service(CONFIRMED);
  serve_at(service.port());
  DynaAddr = 0x0100007f;
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 0, &record), 0);
  EXPECT_NE(service.request().find("act=dec"), std::string::npos);
  EXPECT_EQ(DynaAddr, 0);
  EXPECT_EQ(entries(true)[1], "HOST me.example.net DEACTIVATED");
}

TEST_F(DynDnsUpdate, AnswerWithoutTheMarkerIsNotUpdated) {
  Service service("HTTP/1.0 401 Unauthorized\r\n\r\n<html>badauth</html>\r\n\r\nend");
  serve_at(service.port());
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_TRUE(shows("Got header ok, wait a bit..."));
  EXPECT_TRUE(shows("<html>badauth</html>"));
  EXPECT_EQ(entries(true).back(), "HOST me.example.net NOT UPDATED.");
  EXPECT_EQ(DynaTime, 0);
}

TEST_F(DynDnsUpdate, ServiceThatNeverAnswersIsGivenUp) {
  Service service("", true);
  serve_at(service.port());
  ServerTimeout = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_LT(loopback::elapsed_ms(start), 4000);
  EXPECT_TRUE(shows("did not answer within 1 seconds."));
  EXPECT_EQ(record.sock, -1);
}

TEST_F(DynDnsUpdate, AnAnswerThatDoesNotEndIsToldApartFromNoAnswer) {
  Service service("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nworking on it\r\n", true);
  serve_at(service.port());
  ServerTimeout = 1;
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_TRUE(shows("working on it"));
  EXPECT_EQ(entries(true).back(),
            "The answer of the service " + std::string(DynaServ) + " did not end within 1 seconds.");
  EXPECT_FALSE(shows("did not answer"));
}

TEST_F(DynDnsUpdate, FailuresAreListed) {
  {
    Service service("HTTP/1.0 200 OK\r\nX: y\r\n");  // closes inside the header
    serve_at(service.port());
    EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
    EXPECT_TRUE(shows("recv() fail"));
  }
  ui_fake::reset();
  uint16_t closed_port;
  {
    loopback::Listening gone;
    closed_port = gone.port;
  }
  serve_at(closed_port);
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_TRUE(shows("could not connect to 127.0.0.1:"));
  ui_fake::reset();
  snprintf(DynaServ, sizeof DynaServ, "%s", "dyn.example:http");
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_TRUE(shows("could not connect to dyn.example:http"));
}

TEST_F(DynDnsUpdate, CancelHangsUpAWaitingUpdate) {
  Service service("", true);
  serve_at(service.port());
  ServerTimeout = 30;
  ui_fake::on_pump([&] {
    if (service.called()) net_close(&record.sock);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dyndns_update(nullptr, nullptr, 1, &record), 1);
  EXPECT_LT(loopback::elapsed_ms(start), 5000);
  EXPECT_TRUE(shows("recv() fail"));
}

}  // namespace

namespace {

TEST(DynDnsCheck, OnlyAKnownNewAddressAsksForAnUpdate) {
  EXPECT_TRUE(dyndns_address_changed(0x0100007f, 0));
  EXPECT_TRUE(dyndns_address_changed(0x0200a8c0, 0x0100a8c0));
  EXPECT_FALSE(dyndns_address_changed(0x0100a8c0, 0x0100a8c0));  // unchanged: nothing is sent
  EXPECT_FALSE(dyndns_address_changed(0, 0x0100a8c0));           // unknown: nothing is sent
  EXPECT_TRUE(dyndns_address_changed(0xc0a80001u, static_cast<int>(0xc0a80002u)));
}

}  // namespace
