// Ending a call's socket: the owner's close and everybody else's hang-up.
#include <mutex>
#include <set>

#include "calls/net.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {

// A hang-up reads the number and shuts it down under this lock, and a close
// gives the number back under it: a hang-up never meets a number that a new
// connection got meanwhile. Never destroyed: threads may close while the
// program ends.
std::mutex& number_lock = *new std::mutex;
// The numbers hung up and not yet closed (under the lock): a shut-down
// socket does not wake every wait everywhere, so helpers look here too.
std::set<int32_t>& hung_up = *new std::set<int32_t>;

thread_local bool borrowing = false;

}  // namespace

NetBorrowing::NetBorrowing() : was_borrowing(borrowing) { borrowing = true; }
NetBorrowing::~NetBorrowing() { borrowing = was_borrowing; }

void net_hang_up(int32_t* sock) {
  std::lock_guard<std::mutex> guard(number_lock);
  const int32_t s = __atomic_load_n(sock, __ATOMIC_ACQUIRE);
  if (s == -1) return;
  hung_up.insert(s);
  sock_shutdown(s);
}

bool net_hung_up(const int32_t* sock) {
  std::lock_guard<std::mutex> guard(number_lock);
  const int32_t s = __atomic_load_n(sock, __ATOMIC_ACQUIRE);
  return s != -1 && hung_up.count(s) != 0;
}

void net_close(int32_t* sock) {
  if (borrowing) return net_hang_up(sock);
  const int saved = sock_last_error();
  int32_t s;
  {
    std::lock_guard<std::mutex> guard(number_lock);
    // Marked closed first, atomically, so that two closers close it once.
    s = __atomic_exchange_n(sock, -1, __ATOMIC_ACQ_REL);
    if (s != -1) {
      hung_up.erase(s);
      sock_shutdown_close(s);
    }
  }
  if (s == -1) return;
  active_calls -= 1;
  sock_set_last_error(saved);
  ui_notify_main();
}
