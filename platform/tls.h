// The TLS client layer: a thin wrapper over the platform's own TLS, Schannel
// through SSPI on Windows (tls_win.cpp) and OpenSSL natively (tls_posix.cpp).
//
// A session runs over a socket the caller has connected (or has spoken plain
// text on until an upgrade) and still owns: tls_close ends the session, never
// the socket. Every wait is bounded by a time limit and sliced as the network
// helpers slice theirs, calling the pump between slices so that a window's
// thread keeps its messages moving; a socket set to -1 (or shut down) by
// another thread ends the wait as closed.
//
// Only TLS 1.2 and later are spoken. The server's certificate is checked
// before anything is sent: the chain against the system's trusted roots, the
// server name against the certificate, the dates. When a fingerprint is
// pinned, the certificate with that SHA-256 fingerprint is accepted exactly,
// whoever issued it, and no other is.
#pragma once
#include <cstdint>

struct TlsSession;

enum TlsResult {
  TLS_OK = 0,
  TLS_UNTRUSTED,         // the chain does not end at a trusted root
  TLS_NAME_MISMATCH,     // the certificate names another server
  TLS_EXPIRED,           // outside its validity dates
  TLS_PIN_MISMATCH,      // not the pinned certificate
  TLS_BAD_PIN,           // the pin given is not a SHA-256 fingerprint
  TLS_PROTOCOL_TOO_OLD,  // the server speaks nothing newer than TLS 1.1
  TLS_HANDSHAKE_FAILED,  // any other failure of the handshake
  TLS_TIMED_OUT,         // the time limit ran out
  TLS_CLOSED,            // the peer closed (or the socket was closed under us)
  TLS_FAILED,            // a record could not be sent or read after the handshake
  TLS_UNAVAILABLE,       // the platform has no TLS to offer
};

// Called between wait slices (a window's thread passes its message pump).
using TlsPump = void (*)();

struct TlsOptions {
  const char* pin = nullptr;  // SHA-256 fingerprint ("AB:CD:.." or plain hex), or null/empty
  long long timeout_ms = -1;  // limit of the whole handshake; < 0 waits for ever
  TlsPump pump = nullptr;     // kept for every later wait of the session too
};

// What the handshake agreed, for debug lines and the status.
struct TlsInfo {
  char protocol[16];     // "TLS 1.2", "TLS 1.3"
  char cipher[64];       // the cipher suite, e.g. "TLS_AES_256_GCM_SHA384"
  char fingerprint[96];  // SHA-256 of the server's certificate, "AB:CD:..", when one came
};

// Runs the handshake on `*sock` with `server_name` (also the name the
// certificate must carry) and checks the certificate. On TLS_OK `*out` is
// the session; else it is null and `why` (when given) says in plain words
// what went wrong, naming the server. `info` may be null; it is filled as far
// as the handshake got, also on a refused certificate.
TlsResult tls_start(int32_t* sock, const char* server_name, const TlsOptions& opts, TlsSession** out, TlsInfo* info,
                    char* why, int why_capacity);

// Sends all `length` bytes, as records of the size the session allows, within
// `timeout_ms` for each part the socket takes (< 0: no limit).
TlsResult tls_send(TlsSession* s, const char* data, int length, long long timeout_ms);

// Receives what has arrived, at most `capacity` bytes, into `buffer`; waits up
// to `timeout_ms` (< 0: for ever) for the first byte. TLS_OK with *received > 0,
// else TLS_TIMED_OUT, TLS_CLOSED or TLS_FAILED with *received 0.
TlsResult tls_recv(TlsSession* s, char* buffer, int capacity, int* received, long long timeout_ms);

// Sends the close notice (best effort, without waiting for the answer), wipes
// what the session held and frees it. The socket stays open for the caller.
void tls_close(TlsSession* s);
