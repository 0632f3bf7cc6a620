// The TLS client natively: OpenSSL, the Linux platform's own TLS, with its
// records carried through memory buffers so that every socket wait is ours
// (sliced, bounded, cancellable) and the socket keeps its blocking mode.
//
// The trusted roots are the system's (OpenSSL's default paths, which honour
// SSL_CERT_FILE and SSL_CERT_DIR).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>

#include "platform/crypto.h"
#include "platform/fingerprint.h"
#include "platform/sock.h"
#include "platform/tls.h"
#include "platform/tls_backend.h"
#include "platform/tls_wire.h"

struct TlsSession {
  int32_t* sock = nullptr;
  TlsPump pump = nullptr;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;  // owns both memory buffers
  BIO* from_net = nullptr;
  BIO* to_net = nullptr;
  bool has_leaf = false;  // the server's certificate was seen; its SHA-256:
  uint8_t leaf[SHA256_BYTES];
};

namespace {

constexpr int CHUNK = 16 * 1024;

void free_session(TlsSession* s) {
  if (s->ssl) SSL_free(s->ssl);
  if (s->ctx) SSL_CTX_free(s->ctx);
  delete s;
}

// Sends what OpenSSL has written into its outgoing buffer.
TlsResult flush(TlsSession* s) {
  char chunk[CHUNK];
  TlsResult r = TLS_OK;
  int n;
  while (r == TLS_OK && (n = BIO_read(s->to_net, chunk, sizeof chunk)) > 0) r = tls_send_all(s->sock, chunk, n);
  crypto_wipe(chunk, sizeof chunk);
  return r;
}

// Reads from the socket into OpenSSL's incoming buffer.
TlsResult feed(TlsSession* s, long long deadline) {
  char chunk[CHUNK];
  int got = 0;
  TlsResult r = tls_read_some(s->sock, s->pump, deadline, chunk, sizeof chunk, &got);
  if (r == TLS_OK && BIO_write(s->from_net, chunk, got) != got) r = TLS_FAILED;
  return r;
}

// Sees the chain while OpenSSL checks it, and keeps the fingerprint of the
// server's own certificate, which is gone once a check has failed. The
// verdict stays OpenSSL's.
int note_leaf(int ok, X509_STORE_CTX* store) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  TlsSession* s = ssl ? static_cast<TlsSession*>(SSL_get_app_data(ssl)) : nullptr;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (s && leaf && !s->has_leaf) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(leaf, &der);
    s->has_leaf = length > 0 && sha256_digest(der, static_cast<size_t>(length), s->leaf);
    OPENSSL_free(der);
  }
  return ok;
}

bool is_ip_address(const char* name) {
  uint32_t address;
  return sock_parse_dotted(name, &address);
}

TlsResult make_session(int32_t* sock, const char* server_name, bool verify, TlsSession** out) {
  TlsSession* s = new TlsSession;
  s->sock = sock;
  *out = s;
  s->ctx = SSL_CTX_new(TLS_client_method());
  if (!s->ctx || SSL_CTX_set_min_proto_version(s->ctx, TLS1_2_VERSION) != 1) return TLS_UNAVAILABLE;
  // Decrypted data (a server's answer to a login) is wiped once handed out.
  SSL_CTX_set_options(s->ctx, SSL_OP_CLEANSE_PLAINTEXT);
  if (verify && SSL_CTX_set_default_verify_paths(s->ctx) != 1) return TLS_UNAVAILABLE;
  SSL_CTX_set_verify(s->ctx, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, note_leaf);
  s->ssl = SSL_new(s->ctx);
  s->from_net = BIO_new(BIO_s_mem());
  s->to_net = BIO_new(BIO_s_mem());
  if (!s->ssl || !s->from_net || !s->to_net) {
    BIO_free(s->from_net);
    BIO_free(s->to_net);
    return TLS_UNAVAILABLE;
  }
  SSL_set_app_data(s->ssl, s);
  // An empty incoming buffer means "wait for more", not the end of the stream.
  BIO_set_mem_eof_return(s->from_net, -1);
  SSL_set_bio(s->ssl, s->from_net, s->to_net);
  X509_VERIFY_PARAM* param = SSL_get0_param(s->ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (is_ip_address(server_name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, server_name) != 1) return TLS_HANDSHAKE_FAILED;
  } else {
    // The name also goes out as the server name indication, for servers of many names.
    if (SSL_set1_host(s->ssl, server_name) != 1 || SSL_set_tlsext_host_name(s->ssl, server_name) != 1)
      return TLS_HANDSHAKE_FAILED;
  }
  return TLS_OK;
}

TlsResult verify_failure(long code) {
  switch (code) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return TLS_NAME_MISMATCH;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return TLS_EXPIRED;
    default:
      return TLS_UNTRUSTED;
  }
}

bool is_version_refusal(unsigned long error) {
  const int reason = ERR_GET_REASON(error);
  return reason == SSL_R_UNSUPPORTED_PROTOCOL || reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION ||
         reason == SSL_R_NO_PROTOCOLS_AVAILABLE;
}

// Why the handshake stopped, with OpenSSL's words for it in `detail`.
TlsResult handshake_failure(TlsSession* s, int error, char* detail, int capacity) {
  const long verdict = SSL_get_verify_result(s->ssl);
  const unsigned long queued = ERR_peek_last_error();
  if (verdict != X509_V_OK) {
    snprintf(detail, static_cast<size_t>(capacity), "%s", X509_verify_cert_error_string(verdict));
    return verify_failure(verdict);
  }
  if (queued) ERR_error_string_n(queued, detail, static_cast<size_t>(capacity));
  if (queued && is_version_refusal(queued)) return TLS_PROTOCOL_TOO_OLD;
  if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN) return TLS_CLOSED;
  return TLS_HANDSHAKE_FAILED;
}

TlsResult run_handshake(TlsSession* s, long long deadline, char* detail, int capacity) {
  for (;;) {
    ERR_clear_error();
    const int r = SSL_connect(s->ssl);
    const int error = r == 1 ? SSL_ERROR_NONE : SSL_get_error(s->ssl, r);
    // What OpenSSL wrote goes out: the next flight, or the alert that says why we stop.
    const TlsResult sent = flush(s);
    if (error == SSL_ERROR_NONE) return sent;
    if (error != SSL_ERROR_WANT_READ) return handshake_failure(s, error, detail, capacity);
    if (sent != TLS_OK) return sent;
    const TlsResult got = feed(s, deadline);
    if (got != TLS_OK) return got;
  }
}

void describe(TlsSession* s, TlsInfo* info) {
  const int version = SSL_version(s->ssl);
  snprintf(info->protocol, sizeof info->protocol, "%s",
           version == TLS1_3_VERSION   ? "TLS 1.3"
           : version == TLS1_2_VERSION ? "TLS 1.2"
                                       : SSL_get_version(s->ssl));
  const SSL_CIPHER* cipher = SSL_get_current_cipher(s->ssl);
  const char* name = cipher ? SSL_CIPHER_standard_name(cipher) : nullptr;
  snprintf(info->cipher, sizeof info->cipher, "%s", name ? name : "");
}

}  // namespace

TlsResult tls_backend_start(int32_t* sock, const char* server_name, const uint8_t* pinned, const TlsOptions& opts,
                            TlsSession** out, TlsInfo* info, char* detail, int detail_capacity) {
  TlsSession* s = nullptr;
  // A pinned certificate stands for itself: its issuer, names and dates do not matter.
  TlsResult r = make_session(sock, server_name, !pinned, &s);
  s->pump = opts.pump;
  if (r == TLS_OK) {
    tls_limit_sends(sock, opts.timeout_ms);
    r = run_handshake(s, tls_deadline_after(opts.timeout_ms), detail, detail_capacity);
  }
  if (s->has_leaf) fingerprint_format(s->leaf, info->fingerprint);
  if (r == TLS_OK) {
    describe(s, info);
    if (SSL_version(s->ssl) < TLS1_2_VERSION) r = TLS_PROTOCOL_TOO_OLD;
  }
  if (r == TLS_OK && pinned && (!s->has_leaf || memcmp(s->leaf, pinned, SHA256_BYTES) != 0)) r = TLS_PIN_MISMATCH;
  if (r != TLS_OK) {
    free_session(s);
    return r;
  }
  *out = s;
  return TLS_OK;
}

int tls_backend_record_data(const TlsSession*) { return CHUNK; }

TlsResult tls_backend_send_record(TlsSession* s, const char* data, int length, long long timeout_ms) {
  tls_limit_sends(s->sock, timeout_ms);
  // The outgoing buffer is memory: a write always goes in whole.
  if (SSL_write(s->ssl, data, length) != length) return TLS_FAILED;
  return flush(s);
}

TlsResult tls_recv(TlsSession* s, char* buffer, int capacity, int* received, long long timeout_ms) {
  *received = 0;
  if (capacity <= 0) return TLS_FAILED;
  const long long deadline = tls_deadline_after(timeout_ms);
  for (;;) {
    ERR_clear_error();
    const int n = SSL_read(s->ssl, buffer, capacity);
    const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(s->ssl, n);
    // Reading may have made answers of its own (a key update).
    const TlsResult sent = flush(s);
    if (n > 0) {
      *received = n;
      return TLS_OK;
    }
    if (error == SSL_ERROR_ZERO_RETURN) return TLS_CLOSED;
    if (error != SSL_ERROR_WANT_READ) return TLS_FAILED;
    if (sent != TLS_OK) return sent;
    const TlsResult got = feed(s, deadline);
    if (got != TLS_OK) return got;
  }
}

void tls_close(TlsSession* s) {
  if (!s) return;
  if (s->ssl) {
    SSL_shutdown(s->ssl);
    flush(s);
  }
  free_session(s);
}
