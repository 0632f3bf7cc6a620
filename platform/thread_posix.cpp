// Detached threads on POSIX systems with a bounded stack.
#include <limits.h>
#include <pthread.h>

#include <cstdlib>

#include "platform/crypto.h"
#include "platform/thread.h"

namespace {

struct Start {
  void (*body)(void*);
  void* arg;
};

void* run(void* p) {
  Start start = *static_cast<Start*>(p);
  free(p);
  start.body(start.arg);
  crypto_thread_done();  // what the cryptography library kept for this thread
  return nullptr;
}

// Sanitizer builds need far more stack per frame than the product does.
constexpr size_t NATIVE_STACK_FLOOR = 1024 * 1024;

}  // namespace

bool sys_thread_start(void (*body)(void*), void* arg, size_t stack_bytes) {
  Start* start = static_cast<Start*>(malloc(sizeof(Start)));
  if (!start) return false;
  start->body = body;
  start->arg = arg;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t size = stack_bytes < NATIVE_STACK_FLOOR ? NATIVE_STACK_FLOOR : stack_bytes;
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, size);
  pthread_t thread;
  int r = pthread_create(&thread, &attr, run, start);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    free(start);
    return false;
  }
  return true;
}
