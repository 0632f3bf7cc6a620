// Answering one web request.
#pragma once
#include "calls/net_reader.h"
#include "core/call_record.h"
#include "web/http_files.h"
#include "web/http_parse.h"

// The buffers one request needs; a request thread keeps one for all its
// requests, so that answering allocates nothing.
struct HttpScratch {
  NetReader reader;
  char request[HTTP_HEADER_SIZE];
  char answer[HTTP_CACHED_MAX + 1024];
};

// The thread body that answers one connection: the record holds the accepted
// socket, the accept time and the client's address; the handler owns the
// socket and closes it. Counts the hit and the active call, logs as LogLevel
// asks, reads the request within ServerTimeout and answers it.
void http_request(CallRecord* record);

// The same with buffers of the caller's.
void http_request_with(CallRecord* record, HttpScratch* scratch);

// The time a request gets in all (ServerTimeout, or 120 s when it is not a
// positive number), in milliseconds.
long long http_request_time_ms();
