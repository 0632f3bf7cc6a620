// Complete heads waiting for a request thread: while every thread is busy, a
// burst waits here instead of being refused; only when this too is full is a
// visitor refused (503).
#pragma once
#include "web/http_collector.h"

// Complete heads held at most.
constexpr int HTTP_QUEUE_MAX = 1024;

struct HttpQueue;

// nullptr without memory.
HttpQueue* http_queue_new();
// Closes every connection still waiting and frees the queue.
void http_queue_free(HttpQueue* q);

// From any thread. False when the queue is full (the caller keeps it).
bool http_queue_push(HttpQueue* q, const HttpArrival* arrival);
// The oldest waiting head into `*arrival`; false when none waits.
bool http_queue_pop(HttpQueue* q, HttpArrival* arrival);
// Heads waiting now (a look without the lock).
int http_queue_count(const HttpQueue* q);
