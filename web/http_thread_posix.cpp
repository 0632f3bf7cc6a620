// Request threads natively (tests and benchmarks): plain std::thread.
#include <system_error>
#include <thread>

#include "web/http_thread.h"

bool http_thread_start(void (*body)(void*), void* arg) {
  try {
    std::thread(body, arg).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}
