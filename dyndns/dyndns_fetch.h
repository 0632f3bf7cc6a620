// One HTTP/1.0 exchange with a web server for the dynamic-DNS updater, in
// the clear or over TLS: connect, send the request, read the whole answer
// (bounded in size and time) until the server closes.
#pragma once
#include <cstdint>
#include <string>

#include "core/call_record.h"
#include "core/globals.h"

constexpr int DYNDNS_ANSWER_MAX = 16384;  // more of an answer is not read

// `server` is "host" or "host:port". The record holds the connection while
// it runs, so that CANCEL can hang it up; it is closed afterwards. False,
// after listing why, when no answer came; `*answer` is the body.
bool dyndns_fetch(UiWindow list, CallRecord* record, const char* server, uint16_t default_port, bool secure,
                  const char* request, int seconds, std::string* answer);

// A check address "[http[s]://]host[:port]/path" into its parts; false when
// it names no host.
bool dyndns_split_url(const char* url, std::string* server, std::string* path, bool* secure);
