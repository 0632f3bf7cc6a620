// Loopback set-ups for the chat tests: one chat record facing a raw peer
// socket, or two chat records (two fake chat windows) facing each other, each
// with its receive worker running.
#pragma once
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "calls/net.h"
#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "chat/sealed.h"
#include "platform/sock.h"
#include "tests/fake/chat_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace chat_test {

inline void chat_record(CallRecord* record, int32_t sock, uint32_t opts) {
  call_record_init(record);
  record->sock = sock;
  record->opts = opts;
  record->addr = loopback::address_of(VESK_DEFAULT_PORT);  // the peer: 127.0.0.1
  record->rcnt = 0;
  record->scnt = 0;
  snprintf(record->host, sizeof record->host, "localhost");
  snprintf(record->call, sizeof record->call, "pat@localhost");
  active_calls += 1;  // as the connect would have counted it
}

// Exactly `count` bytes from a raw socket within `seconds` (fewer when the
// time runs out or the peer closes).
inline std::string read_bytes(int32_t s, size_t count, int seconds = 5) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (sock_wait_readable(s, 50) <= 0) continue;
    char piece[4096];
    int want = static_cast<int>(std::min(count - got.size(), sizeof piece));
    int n = sock_recv(s, piece, want);
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
  }
  return got;
}

// True when nothing is waiting on a raw socket right now.
inline bool nothing_waiting(int32_t s) { return sock_wait_readable(s, 0) == 0; }

// A chat record (in a fake chat window) whose peer is a raw socket.
struct RawLink {
  CallRecord record;
  chat_fake::Window window{&record};
  int32_t peer = -1;

  explicit RawLink(uint32_t opts = CF_PRIVACY) {
    loopback::Listening l;
    int32_t ours = loopback::connect_to(l.port);
    peer = sock_accept(l.sock, nullptr);
    chat_record(&record, ours, opts);
  }
  ~RawLink() {
    net_close(&record.sock);
    sealed_forget(&record);
    if (peer != -1) sock_shutdown_close(peer);
  }
  bool ok() const { return record.sock != -1 && peer != -1; }
  UiWindow ui() { return &window; }
  void send(const std::string& bytes) const { sock_send(peer, bytes.data(), static_cast<int>(bytes.size())); }
};

// Two chat windows talking to each other, A the caller and B the answerer,
// each with its receive worker on its own thread; `extra` adds call flags
// on both (CF_SEALED: both copies have levels 4 and 5). `between`, when
// given, makes the connection through it: A reaches its first socket, B its
// second (a relay in the test).
struct Chat {
  CallRecord a;
  CallRecord b;
  chat_fake::Window wa{&a};
  chat_fake::Window wb{&b};
  std::thread worker_a;
  std::thread worker_b;

  explicit Chat(uint32_t extra = 0, const std::function<void(int32_t*, int32_t*)>& between = nullptr) {
    int32_t sa = -1;
    int32_t sb = -1;
    if (between) {
      between(&sa, &sb);
    } else {
      loopback::Listening l;
      sa = loopback::connect_to(l.port);
      sb = sock_accept(l.sock, nullptr);
    }
    chat_record(&a, sa, CF_PRIVACY | extra);
    chat_record(&b, sb, CF_PRIVACY | CF_INCOMING | extra);
    worker_a = std::thread([this] { chat_receive_loop(&wa); });
    worker_b = std::thread([this] { chat_receive_loop(&wb); });
  }
  // As each window does: hang up, let the worker end, close.
  ~Chat() {
    net_hang_up(&a.sock);
    if (worker_a.joinable()) worker_a.join();
    net_close(&a.sock);
    net_hang_up(&b.sock);
    if (worker_b.joinable()) worker_b.join();
    net_close(&b.sock);
    sealed_forget(&a);
    sealed_forget(&b);
  }
  bool ok() const { return a.sock != -1 && b.sock != -1; }

  // Types text on A (or B) and waits until the other side's remote pane shows `expect`.
  bool a_says(const std::string& text, const std::string& expect) {
    chat_send(&wa, text.data(), static_cast<int>(text.size()), CHAT_SHOW);
    return loopback::wait_until([&] { return wb.remote.text() == expect; });
  }
  bool b_says(const std::string& text, const std::string& expect) {
    chat_send(&wb, text.data(), static_cast<int>(text.size()), CHAT_SHOW);
    return loopback::wait_until([&] { return wa.remote.text() == expect; });
  }
};

}  // namespace chat_test
