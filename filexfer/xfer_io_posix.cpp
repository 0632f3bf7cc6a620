// Waiting for room to send in the native build (tests): a short nap, after
// which the caller simply tries again.
#include <chrono>
#include <thread>

#include "filexfer/xfer_io.h"

int xfer_wait_writable(int32_t, int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms < 2 ? ms : 2));
  return 1;
}
