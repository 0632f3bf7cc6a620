// The portable front of the TLS layer: what both platforms' sessions share.
#include "platform/tls.h"

#include <cstring>

#include "platform/fingerprint.h"
#include "platform/tls_backend.h"
#include "platform/tls_reason.h"

TlsResult tls_start(int32_t* sock, const char* server_name, const TlsOptions& opts, TlsSession** out, TlsInfo* info,
                    char* why, int why_capacity) {
  TlsInfo scratch;
  // Lets the code below fill and read the fingerprint without testing for null again.
  if (!info) info = &scratch;
  memset(info, 0, sizeof *info);
  *out = nullptr;
  char detail[256] = "";
  uint8_t pinned[SHA256_BYTES];
  const bool has_pin = opts.pin && *opts.pin;
  // A pin that does not parse ends the start here, before the backend has used the socket.
  TlsResult r = has_pin && !fingerprint_parse(opts.pin, pinned) ? TLS_BAD_PIN : TLS_OK;
  if (r == TLS_OK)
    r = tls_backend_start(sock, server_name, has_pin ? pinned : nullptr, opts, out, info, detail, sizeof detail);
  tls_reason_text(r, server_name, detail, info->fingerprint, why, why_capacity);
  return r;
}

TlsResult tls_send(TlsSession* s, const char* data, int length, long long timeout_ms) {
  const int most = tls_backend_record_data(s);
  while (length > 0) {
    // With records of 16384 bytes, 40000 bytes go out as 16384, 16384 and 7232.
    const int part = length < most ? length : most;
    const TlsResult r = tls_backend_send_record(s, data, part, timeout_ms);
    // Records sent before a failure stay sent, and the caller is not told how many.
    if (r != TLS_OK) return r;
    data += part;
    length -= part;
  }
  return TLS_OK;
}
