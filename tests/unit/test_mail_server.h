// A scripted mail server on loopback for the mail tests: it accepts one
// connection and plays its script, one step at a time, recording every line
// the client sent. Steps: send a text, wait for the client's next line,
// wait until a line of the client starts with a text, pause, close.
#pragma once
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/test_net_loopback.h"

namespace mailtest {

struct Step {
  enum Kind { SEND, LINE, UNTIL, PAUSE_MS, CLOSE, READ_DATA } kind;
  std::string text;
  int number = 0;
};

inline Step send(const std::string& text) { return {Step::SEND, text, 0}; }
inline Step line() { return {Step::LINE, "", 0}; }
// Reads lines until one starts with `prefix`.
inline Step until(const std::string& prefix) { return {Step::UNTIL, prefix, 0}; }
inline Step pause_ms(int ms) { return {Step::PAUSE_MS, "", ms}; }
inline Step close() { return {Step::CLOSE, "", 0}; }
// Reads the mail text up to the lone "." line (kept in data()).
inline Step read_data() { return {Step::READ_DATA, "", 0}; }

class Server {
 public:
  // `receive_buffer` > 0 makes the server's socket take only that much
  // before the client's sends fill up.
  explicit Server(std::vector<Step> script, int receive_buffer = 0) : script_(std::move(script)) {
    if (receive_buffer > 0) {
      setsockopt(listening_.sock, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return listening_.port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  // Waits until the script has ended (or the client closed).
  bool finished(int ms = 10000) {
    return loopback::wait_until([this] { return done_.load(); }, ms);
  }
  bool connected() const { return connected_; }
  bool saw_close() const { return saw_close_; }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  std::string data() {
    std::lock_guard<std::mutex> hold(lock_);
    return data_;
  }
  // The lines received before each of our SEND steps, by step index.
  size_t lines_before_send(size_t send_index) {
    std::lock_guard<std::mutex> hold(lock_);
    return send_index < marks_.size() ? marks_[send_index] : 0;
  }

 private:
  bool read_one(std::string* out) {
    while (!stop_) {
      size_t lf = pending_.find('\n');
      if (lf != std::string::npos) {
        *out = pending_.substr(0, lf + 1);
        pending_.erase(0, lf + 1);
        return true;
      }
      if (sock_wait_readable(peer_, 50) <= 0) continue;
      char piece[65536];
      const int n = sock_recv(peer_, piece, sizeof piece);
      if (n <= 0) {
        saw_close_ = true;
        return false;
      }
      pending_.append(piece, static_cast<size_t>(n));
    }
    return false;
  }
  void keep(const std::string& l) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(l);
  }
  void run() {
    while (!stop_ && sock_wait_readable(listening_.sock, 50) <= 0) {
    }
    if (stop_) {
      done_ = true;
      return;
    }
    peer_ = sock_accept(listening_.sock, nullptr);
    connected_ = peer_ != -1;
    for (const Step& step : script_) {
      if (!play(step)) break;
    }
    // Drain until the client hangs up, so that its last lines are recorded.
    std::string l;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (peer_ != -1 && std::chrono::steady_clock::now() < until && read_one(&l)) keep(l);
    if (peer_ != -1) sock_shutdown_close(peer_);
    peer_ = -1;
    done_ = true;
  }
  // Waits, but ends the script as soon as the client hangs up.
  bool pause(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (sock_wait_readable(peer_, 20) <= 0) continue;
      char c;
      if (sock_peek(peer_, &c, 1) <= 0) {
        saw_close_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool play(const Step& step) {
    std::string l;
    switch (step.kind) {
      case Step::SEND: {
        std::lock_guard<std::mutex> hold(lock_);
        marks_.push_back(lines_.size());
        return loopback::send_text(peer_, step.text);
      }
      case Step::LINE:
        if (!read_one(&l)) return false;
        keep(l);
        return true;
      case Step::UNTIL:
        while (read_one(&l)) {
          keep(l);
          if (l.compare(0, step.text.size(), step.text) == 0) return true;
        }
        return false;
      case Step::PAUSE_MS:
        return pause(step.number);
      case Step::CLOSE:
        sock_shutdown_close(peer_);
        peer_ = -1;
        return false;
      case Step::READ_DATA:
        while (read_one(&l)) {
          if (l == ".\r\n") return true;
          std::lock_guard<std::mutex> hold(lock_);
          data_ += l;
        }
        return false;
    }
    return false;
  }

  loopback::Listening listening_;
  std::vector<Step> script_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> saw_close_{false};
  int32_t peer_ = -1;
  std::string pending_;
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<size_t> marks_;
  std::string data_;
};

}  // namespace mailtest
