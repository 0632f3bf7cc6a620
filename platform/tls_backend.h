// What each platform's TLS (tls_win.cpp, tls_posix.cpp) gives the portable
// front of the layer (tls.cpp), which parses the pin, words the reasons and
// cuts what is sent into records.
#pragma once
#include <cstdint>

#include "platform/sha256.h"
#include "platform/tls.h"

// Runs the handshake and checks the certificate: against `pinned` alone when
// given, else the chain, the name and the dates. Fills `info` as far as it
// got, `detail` with the platform's words on a failed handshake. On TLS_OK
// `*out` is the session; else it is null.
TlsResult tls_backend_start(int32_t* sock, const char* server_name, const uint8_t* pinned, const TlsOptions& opts,
                            TlsSession** out, TlsInfo* info, char* detail, int detail_capacity);

// The most data one record of the session carries.
int tls_backend_record_data(const TlsSession* s);

// Sends `length` bytes (at most tls_backend_record_data) as one record,
// within `timeout_ms` for each part the socket takes (< 0: no limit).
TlsResult tls_backend_send_record(TlsSession* s, const char* data, int length, long long timeout_ms);
