// A pool of answering threads that end after a while without a call.
#include "calls/answer_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "calls/greeter.h"
#include "platform/thread.h"

namespace {

// An idle thread ends after this long without a call.
constexpr int IDLE_MS = 10000;

struct Work {
  void (*body)(void*);
  void* arg;
};

// Never destroyed: idle threads may still wait while the program ends.
std::mutex& pool_lock = *new std::mutex;
std::condition_variable& work_ready = *new std::condition_variable;
std::deque<Work>& queue = *new std::deque<Work>;  // under pool_lock, as are the counts
int threads = 0;
int busy = 0;

void worker(void*) {
  std::unique_lock<std::mutex> lock(pool_lock);
  for (;;) {
    if (!queue.empty()) {
      Work work = queue.front();
      queue.pop_front();
      busy += 1;
      lock.unlock();
      work.body(work.arg);
      lock.lock();
      busy -= 1;
      continue;
    }
    if (work_ready.wait_for(lock, std::chrono::milliseconds(IDLE_MS)) == std::cv_status::timeout && queue.empty()) {
      threads -= 1;
      return;
    }
  }
}

}  // namespace

bool answer_pool_run(void (*body)(void*), void* arg) {
  std::unique_lock<std::mutex> lock(pool_lock);
  queue.push_back(Work{body, arg});
  // Every idle thread looks at the queue before it waits again: while there
  // are as many of them as calls queued, one more is woken, else one starts.
  if (threads - busy >= static_cast<int>(queue.size())) {
    work_ready.notify_one();
    return true;
  }
  threads += 1;
  lock.unlock();
  if (sys_thread_start(worker, nullptr, ANSWER_THREAD_STACK)) return true;
  lock.lock();
  threads -= 1;
  // Not run: taken back out (an idle thread may have taken it meanwhile).
  for (auto it = queue.begin(); it != queue.end(); ++it)
    if (it->body == body && it->arg == arg) {
      queue.erase(it);
      return false;
    }
  return true;
}

int answer_pool_threads() {
  std::lock_guard<std::mutex> hold(pool_lock);
  return threads;
}
