// The plain words for why a secure connection did not come about.
#pragma once
#include "platform/tls.h"

// Writes the reason for `result` with `server` named into `why` ("" for
// TLS_OK). `detail` (may be null) is the platform's own word on a failed
// handshake; `fingerprint` (may be null or "") the certificate's, told where
// it helps the user decide.
void tls_reason_text(TlsResult result, const char* server, const char* detail, const char* fingerprint, char* why,
                     int capacity);
