// The request threads of the web server.
#include "web/http_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/call_record.h"
#include "web/http_request.h"
#include "web/http_thread.h"

namespace {

// Never destroyed: request threads may still wait on them while the program
// ends, and destroying a condition waited on blocks or breaks.
std::mutex& lock = *new std::mutex;
std::condition_variable& work_arrived = *new std::condition_variable;
HttpJob waiting[HTTP_MAX_WAITING];  // a ring: first .. first + count - 1
int first = 0;
int count = 0;
int threads = 0;
int idle = 0;

HttpJob take_job() {
  HttpJob job = waiting[first];
  first = (first + 1) % HTTP_MAX_WAITING;
  --count;
  return job;
}

void answer_job(const HttpJob& job) {
  CallRecord record;
  memset(&record, 0, sizeof record);
  record.sign = CALL_SIGN;
  record.sock = job.sock;
  record.time = job.time;
  record.addr = job.addr;
  const unsigned char* port = reinterpret_cast<const unsigned char*>(&record.addr.port);
  record.port = static_cast<uint16_t>((port[0] << 8) | port[1]);
  record.opts = CF_INCOMING;
  http_request(&record);
}

void request_thread(void*) {
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    ++idle;
    bool got = work_arrived.wait_for(guard, std::chrono::seconds(HTTP_IDLE_SECONDS), [] { return count > 0; });
    --idle;
    if (!got) break;
    HttpJob job = take_job();
    guard.unlock();
    answer_job(job);
    guard.lock();
  }
  --threads;
}

}  // namespace

HttpSubmit http_pool_submit(const HttpJob& job) {
  std::lock_guard<std::mutex> guard(lock);
  if (count >= HTTP_MAX_WAITING) return HTTP_BUSY;
  waiting[(first + count) % HTTP_MAX_WAITING] = job;
  ++count;
  if (count > idle && threads < HTTP_MAX_THREADS) {
    if (http_thread_start(request_thread, nullptr)) {
      ++threads;
    } else if (threads == 0) {
      --count;  // nobody would ever answer it
      return HTTP_NO_THREAD;
    }
  }
  work_arrived.notify_one();
  return HTTP_TAKEN;
}

int http_pool_threads() {
  std::lock_guard<std::mutex> guard(lock);
  return threads;
}
