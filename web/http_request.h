// Answering one web request.
#pragma once
#include "core/call_record.h"

// The thread body that answers one connection: the record holds the accepted
// socket, the accept time and the client's address; the handler owns the
// socket and closes it. Counts the hit and the active call, logs as LogLevel
// asks, reads the request within ServerTimeout and answers it.
void http_request(CallRecord* record);

// The time a request gets in all (ServerTimeout, or 120 s when it is not a
// positive number), in milliseconds.
long long http_request_time_ms();
