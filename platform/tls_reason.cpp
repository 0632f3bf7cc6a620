// Reason texts of the TLS layer, one per result.
#include "platform/tls_reason.h"

#include <cstdio>

namespace {

// Turns a TLS result into one sentence for the user. pattern_of picks a pattern with a place for
// the server's name, and tls_reason_text fills it into the caller's buffer, then adds the
// platform's detail or the certificate's fingerprint where the result calls for it. What is added
// continues at the length written so far, so a text that already fills the buffer ends there.
const char* pattern_of(TlsResult result) {
  switch (result) {
    case TLS_OK:
      return "";
    case TLS_UNTRUSTED:
      return "The certificate of %s is not trusted: it was issued by an unknown authority.";
    case TLS_NAME_MISMATCH:
      return "The certificate of %s is not trusted: it was made out for another name.";
    case TLS_EXPIRED:
      return "The certificate of %s is not trusted: it has expired or is not valid yet.";
    case TLS_PIN_MISMATCH:
      return "The certificate of %s is not the pinned one.";
    case TLS_BAD_PIN:
      return "The pinned fingerprint for %s is not a SHA-256 fingerprint (64 hexadecimal digits).";
    case TLS_PROTOCOL_TOO_OLD:
      return "%s offers only an old version of TLS (older than TLS 1.2), which is not safe.";
    case TLS_HANDSHAKE_FAILED:
      return "The secure connection to %s failed.";
    case TLS_TIMED_OUT:
      return "%s did not answer in time on the secure connection.";
    case TLS_CLOSED:
      return "%s closed the connection.";
    case TLS_FAILED:
      return "The secure connection to %s broke down.";
    case TLS_UNAVAILABLE:
      return "A secure connection to %s is not possible: this system offers no TLS.";
  }
  return "The secure connection to %s failed.";
}

// A fingerprint is worth telling when the user may pin the certificate.
bool tells_fingerprint(TlsResult result) { return result == TLS_UNTRUSTED || result == TLS_PIN_MISMATCH; }

}  // namespace

void tls_reason_text(TlsResult result, const char* server, const char* detail, const char* fingerprint, char* why,
                     int capacity) {
  if (!why || capacity <= 0) return;
  const char* name = server && *server ? server : "the server";
  int n = snprintf(why, static_cast<size_t>(capacity), pattern_of(result), name);
  // snprintf returns the length the whole text would have: n >= capacity means it was cut, though
  // still zero-terminated, and why + n would lie outside the buffer.
  if (n < 0 || n >= capacity) return;
  // The second write starts on the closing full stop: with n = 30 it begins at index 29, has
  // capacity - 29 bytes left, and 29 is added back to give the new length.
  if (detail && *detail && (result == TLS_HANDSHAKE_FAILED || result == TLS_FAILED)) {
    // "... failed." becomes "... failed (reason)."
    n = snprintf(why + n - 1, static_cast<size_t>(capacity - n + 1), " (%s).", detail) + n - 1;
  }
  if (n < 0 || n >= capacity) return;
  if (fingerprint && *fingerprint && tells_fingerprint(result)) {
    snprintf(why + n, static_cast<size_t>(capacity - n), " Its SHA-256 fingerprint is %s.", fingerprint);
  }
}
