// Complete heads waiting for a request thread.
#include "web/http_queue.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

// Holds arrivals in a fixed ring, oldest first, from push to pop under one mutex, and closes the
// sockets still queued when it is freed.
struct HttpQueue {
  std::mutex lock;
  std::atomic<int> count{0};  // read without the lock: nothing waits most of the time
  int first;
  HttpArrival* ring;  // HTTP_QUEUE_MAX entries
};

HttpQueue* http_queue_new() {
  HttpQueue* q = new (std::nothrow) HttpQueue;
  if (!q) return nullptr;
  q->ring = static_cast<HttpArrival*>(malloc(sizeof(HttpArrival) * HTTP_QUEUE_MAX));
  if (!q->ring) {
    delete q;
    return nullptr;
  }
  q->first = 0;
  return q;
}

void http_queue_free(HttpQueue* q) {
  if (!q) return;
  HttpArrival left;
  while (http_queue_pop(q, &left)) sock_shutdown_close(left.sock);
  free(q->ring);
  delete q;
}

bool http_queue_push(HttpQueue* q, const HttpArrival* arrival) {
  std::lock_guard<std::mutex> guard(q->lock);
  const int n = q->count.load();
  // A refused arrival is not stored, so its socket stays with the caller.
  if (n >= HTTP_QUEUE_MAX) return false;
  q->ring[(q->first + n) % HTTP_QUEUE_MAX] = *arrival;
  q->count = n + 1;
  return true;
}

bool http_queue_pop(HttpQueue* q, HttpArrival* arrival) {
  if (q->count.load() == 0) return false;
  std::lock_guard<std::mutex> guard(q->lock);
  // The first look at count took no lock, so another thread may have popped the last arrival
  // since; it has to be read again under the lock.
  const int n = q->count.load();
  if (n == 0) return false;
  *arrival = q->ring[q->first];
  q->first = (q->first + 1) % HTTP_QUEUE_MAX;
  q->count = n - 1;
  return true;
}

int http_queue_count(const HttpQueue* q) { return q->count.load(); }
