// A running listener on a free loopback port with a fresh set of settings,
// and a raw caller that talks the call protocol line by line.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "calls/answer.h"
#include "calls/listener.h"
#include "core/settings.h"
#include "tests/fake/calls_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

// Gives each test a real listener on a port of its own and a socket client to call it with. SetUp
// resets the fakes and settings before it starts the listener, then publishes the bound port; a
// test passes that port to a Caller and compares what it reads with the reply texts at the end.
// TearDown stops the listener before it waits for the answering threads.
struct ListenerTest : ::testing::Test {
  loopback::Scratch scratch;
  uint16_t port = 0;

  void SetUp() override {
    ui_fake::reset();
    calls_fake::reset();
    // Comes before the assignments below, so that none of them is overwritten by a default.
    settings_defaults();
    snprintf(MesgFil, sizeof MesgFil, "%s", scratch.file("Vesk.vem").c_str());
    snprintf(LogsFil, sizeof LogsFil, "%s", scratch.file("Vesk.log").c_str());
    snprintf(login_name, sizeof login_name, "pat");
    accepting_chat = true;
    answer_line_timeout = 60;
    answer_body_timeout_peer = 10;
    answer_body_timeout_person = 120;
    // Port 0 lets the system pick a free one, so the real number is known only after the bind.
    listen_port = 0;
    ASSERT_EQ(call_listener_start(), 0);
    // Also ends when the listener has stopped, so a failed start is caught by the port check below
    // without waiting for the timeout.
    ASSERT_TRUE(loopback::wait_until([] { return call_listener_port() != 0 || !call_listener_running(); }));
    port = call_listener_port();
    ASSERT_NE(port, 0);
  }

  void TearDown() override {
    EXPECT_TRUE(call_listener_stop(5000));
    EXPECT_TRUE(loopback::wait_until([] { return answer_threads_running() == 0; }, 10000));
    ui_fake::reset();
    calls_fake::reset();
  }

  static bool all_answered() {
    return loopback::wait_until([] { return answer_threads_running() == 0; }, 10000);
  }
};

// One caller's connection, driven raw.
struct Caller {
  int32_t sock = -1;
  explicit Caller(uint16_t port) { sock = loopback::connect_to(port); }
  // Leaving a block hangs up, which tests use to end a call at a chosen point.
  ~Caller() {
    if (sock != -1) sock_shutdown_close(sock);
  }
  std::string line(int seconds = 10) const { return loopback::read_line(sock, seconds); }
  std::string rest(int seconds = 10) const { return loopback::read_all(sock, seconds); }
  bool send(const std::string& text) const { return loopback::send_text(sock, text); }
};

constexpr const char* WILL_CHAT = "Veskd: will chat, please wait.\r\n";
constexpr const char* READY = "Veskd: Ready to chat now.\r\n";
constexpr const char* MESSAGE_PROMPT = "Veskd: send your message now, use '.' alone on a line to end.\r\n";
constexpr const char* POPNOTE_PROMPT = "Veskd: send your popnote now, use '.' alone on a line to end.\r\n";
constexpr const char* RECEIVED_OK = "Veskd: message received OK.\r\n";
