// Connecting an outgoing call while the caller's windows stay alive.
//
// The name look-up, which can block for a long time, runs on a worker thread
// (a dotted address needs none).
// The connect itself runs on the caller's thread on a non-blocking socket,
// waited for in 100 ms slices with the caller's messages pumped in between:
// a Cancel that closes the record's socket there ends the wait at once.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>

#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/sock.h"
#include "platform/thread.h"

namespace {

constexpr int PUMP_SLICE_MS = 100;

// What the resolving worker shares with the waiting caller.
struct Lookup {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;
  char host[CALL_HOST_SIZE];
  uint32_t address = 0;
  int error = 0;
};

// The look-up can block in the system for long; its stack is shallow.
constexpr size_t RESOLVER_STACK = 256 * 1024;

// The worker holds a share of the look-up of its own, so that it may finish
// its last steps after the caller has read the outcome and gone on.
void resolve_worker(void* arg) {
  std::unique_ptr<std::shared_ptr<Lookup>> share(static_cast<std::shared_ptr<Lookup>*>(arg));
  Lookup* lookup = share->get();
  uint32_t address = 0;
  int error = sock_resolve(lookup->host, &address);
  std::lock_guard<std::mutex> g(lookup->lock);
  lookup->address = address;
  lookup->error = error;
  lookup->done = true;
  lookup->done_signal.notify_all();
}

// Runs the look-up on a worker and waits for its outcome, pumping every
// slice. False when the thread could not be made (reported), else true with
// the outcome in `lookup`.
bool resolve_pumping(const std::shared_ptr<Lookup>& lookup) {
  // A dotted address is its own outcome: no look-up, no thread.
  if (sock_parse_dotted(lookup->host, &lookup->address)) {
    lookup->done = true;
    return true;
  }
  auto* share = new (std::nothrow) std::shared_ptr<Lookup>(lookup);
  if (!share || !sys_thread_start(resolve_worker, share, RESOLVER_STACK)) {
    delete share;
    alertf(nullptr, 0, nullptr, "Error %d creating thread\n", EAGAIN);
    return false;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lookup->lock);
      if (lookup->done_signal.wait_for(g, std::chrono::milliseconds(PUMP_SLICE_MS), [&] { return lookup->done; }))
        break;
    }
    ui_pump();
  }
  return true;
}

bool quiet(const CallRecord* record) { return (record->opts & CF_QUIET) != 0; }

// Waits for the connect under way on `s`, pumping; 0 connected, else the error.
int connect_pumping(CallRecord* record, int32_t s) {
  for (;;) {
    if (__atomic_load_n(&record->sock, __ATOMIC_ACQUIRE) != s) return SOCK_EINTR;  // cancelled
    int r = sock_connect_wait(s, PUMP_SLICE_MS);
    if (r > 0) return 0;
    if (r < 0) return sock_last_error();
    ui_pump();
  }
}

}  // namespace

bool net_connect_call(CallRecord* record) {
  record->sock = -1;
  auto lookup = std::make_shared<Lookup>();
  snprintf(lookup->host, sizeof lookup->host, "%s", record->host);
  if (!resolve_pumping(lookup)) return false;

  memset(&record->addr, 0, sizeof record->addr);
  record->addr.family = 2;
  if (lookup->error != 0) {
    record->serr = lookup->error;
    if (!quiet(record))
      alertf(nullptr, 0, nullptr, "Can not get address for host\n%s\n%s", record->host, net_error_text(lookup->error));
    return false;
  }
  record->addr.address = lookup->address;
  unsigned char* port = reinterpret_cast<unsigned char*>(&record->addr.port);  // network order
  port[0] = static_cast<unsigned char>(record->port >> 8);
  port[1] = static_cast<unsigned char>(record->port & 0xff);

  int32_t s = sock_stream();
  if (s == -1) {
    record->serr = sock_last_error();
    if (!quiet(record)) alertf(nullptr, 0, nullptr, "Socket error\n%s", net_error_text(record->serr));
    return false;
  }
  record->sock = s;
  record->time = static_cast<int32_t>(time(nullptr));
  active_calls += 1;
  ui_notify_main();

  sock_set_linger_off(s);
  if (ClientNoDelay) sock_set_nodelay(s);

  int error = 0;
  if (sock_set_nonblocking(s, true) != 0) {
    error = sock_last_error();
  } else {
    int r = sock_connect_start(s, &record->addr);
    if (r < 0)
      error = sock_last_error();
    else if (r > 0)
      error = connect_pumping(record, s);
    if (error == 0 && sock_set_nonblocking(s, false) != 0) error = sock_last_error();
  }
  if (error != 0) {
    record->serr = error;
    net_close(&record->sock);
    sock_set_last_error(error);
    if (!quiet(record)) alertf(nullptr, 0, nullptr, "Could Not Connect\n%s\n%s", record->host, net_error_text(error));
    return false;
  }
  return true;
}
