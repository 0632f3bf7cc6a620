// Loopback helpers for the network tests: connected socket pairs, a raw peer
// that talks to a listener, polling with a time limit, a scratch folder.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "calls/net.h"
#include "platform/sock.h"

namespace loopback {

inline CallAddress address_of(uint16_t port) {
  CallAddress a;
  memset(&a, 0, sizeof a);
  a.family = 2;
  sock_parse_dotted("127.0.0.1", &a.address);
  unsigned char* p = reinterpret_cast<unsigned char*>(&a.port);
  p[0] = static_cast<unsigned char>(port >> 8);
  p[1] = static_cast<unsigned char>(port & 0xff);
  return a;
}

// A blocking connect to 127.0.0.1:port; -1 on failure.
inline int32_t connect_to(uint16_t port) {
  int32_t s = sock_stream();
  if (s == -1) return -1;
  CallAddress a = address_of(port);
  if (sock_connect_start(s, &a) != 0) {
    sock_shutdown_close(s);
    return -1;
  }
  return s;
}

// A listening socket on a free loopback port.
struct Listening {
  int32_t sock = -1;
  uint16_t port = 0;
  Listening() {
    sock = sock_stream();
    if (sock == -1) return;
    if (sock_bind_any(sock, 0) != 0 || sock_listen(sock, 5) != 0) return;
    port = sock_local_port(sock);
  }
  ~Listening() {
    if (sock != -1) sock_shutdown_close(sock);
  }
};

// Two connected ends: `ours` is handed to the helpers under test (counted in
// active_calls as a connect would), `peer` is driven raw by the test.
struct Pair {
  int32_t ours = -1;
  int32_t peer = -1;
  Pair() {
    Listening l;
    if (!l.port) return;
    ours = connect_to(l.port);
    if (ours == -1) return;
    peer = sock_accept(l.sock, nullptr);
    active_calls += 1;
  }
  ~Pair() {
    net_close(&ours);
    if (peer != -1) sock_shutdown_close(peer);
  }
  bool ok() const { return ours != -1 && peer != -1; }
  void send(const std::string& text) const { sock_send(peer, text.data(), static_cast<int>(text.size())); }
  void close_peer() {
    sock_shutdown_close(peer);
    peer = -1;
  }
};

// Everything a socket delivers until the peer closes or `seconds` pass.
inline std::string read_all(int32_t s, int seconds) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char piece[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    if (sock_wait_readable(s, 100) <= 0) continue;
    int n = sock_recv(s, piece, sizeof piece);
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
  }
  return got;
}

// Reads one line (with its line end) from a raw socket within `seconds`.
inline std::string read_line(int32_t s, int seconds) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (sock_wait_readable(s, 100) <= 0) continue;
    char c;
    if (sock_recv(s, &c, 1) != 1) break;
    got += c;
    if (c == '\n') break;
  }
  return got;
}

inline bool send_text(int32_t s, const std::string& text) {
  return sock_send(s, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

// Polls a condition every 10 ms until it holds or `ms` pass.
inline bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline long long elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A scratch folder removed with everything in it.
struct Scratch {
  std::string path;
  Scratch() {
    char pattern[] = "/tmp/vesk-calls-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace loopback
