// Answering one web request.
#pragma once
#include "calls/net_reader.h"
#include "core/call_record.h"
#include "web/http_files.h"
#include "web/http_head.h"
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

// Answers a head read in full beforehand: `head` holds the `length` bytes
// received, of which the first `head_length` are the head when `state` is
// HTTP_HEAD_COMPLETE (else the head is refused with 400). Counts and logs as
// http_request does and sends the answer within ServerTimeout; the socket
// stays the caller's. True when the client may still send bytes the caller
// has to drop before closing, so that closing does not cost it the answer.
bool http_answer_head(CallRecord* record, char* head, size_t length, size_t head_length, HttpHeadState state,
                      HttpScratch* scratch);

// The time a client gets to send its whole request head (HttpHeadTimeout, or
// 20 s when it is not a positive number), in milliseconds.
long long http_head_time_ms();

// The time a request gets to be answered (ServerTimeout, or 120 s when it is not a
// positive number), in milliseconds.
long long http_request_time_ms();
