// The TLS client on Windows: Schannel through SSPI. Schannel is told to
// leave the certificate to us (manual validation), so that the chain, the
// name and the dates are checked with the system's trusted roots by
// CertGetCertificateChain and the SSL chain policy, and a pinned certificate
// can stand for itself; nothing is sent before that check has passed.
#define SECURITY_WIN32
// SCH_CREDENTIALS is declared only for those who ask for it.
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>

#include <ntdef.h>  // UNICODE_STRING, which the credentials' declaration needs
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

#include "platform/crypto.h"
#include "platform/fingerprint.h"
#include "platform/tls.h"
#include "platform/tls_backend.h"
#include "platform/tls_hello.h"
#include "platform/tls_wire.h"

namespace {

// Room for two whole records (16 KiB of data, expansion, header) of what the
// server sends: one being decrypted and the start of the next.
constexpr int IN_CAPACITY = 2 * (16384 + 2048 + 5);

constexpr DWORD CONTEXT_FLAGS = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                                ISC_REQ_MANUAL_CRED_VALIDATION;
constexpr DWORD CRED_FLAGS = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
constexpr DWORD OLD_PROTOCOLS =
    SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
constexpr DWORD NEW_PROTOCOLS = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;

}  // namespace

struct TlsSession {
  int32_t* sock = nullptr;
  TlsPump pump = nullptr;
  char target[256] = "";
  CredHandle cred;
  bool has_cred = false;
  CtxtHandle ctx;
  bool has_ctx = false;
  SecPkgContext_StreamSizes sizes;
  char in[IN_CAPACITY];  // received, not yet decrypted
  int in_length = 0;
  char* plain = nullptr;  // decrypted, not yet handed out
  int plain_at = 0;
  int plain_length = 0;
  char* out = nullptr;  // header, data and trailer of one record to send
  int out_capacity = 0;
  uint8_t answer[TLS_HELLO_PEEK];  // the server's first bytes, for telling why a handshake failed
  int answer_length = 0;
};

namespace {

void free_session(TlsSession* s) {
  if (s->has_ctx) DeleteSecurityContext(&s->ctx);
  if (s->has_cred) FreeCredentialsHandle(&s->cred);
  crypto_wipe(s->in, sizeof s->in);
  if (s->plain) crypto_wipe(s->plain, IN_CAPACITY);
  if (s->out) crypto_wipe(s->out, static_cast<size_t>(s->out_capacity));
  delete[] s->plain;
  delete[] s->out;
  delete s;
}

void status_detail(SECURITY_STATUS status, char* detail, int capacity) {
  snprintf(detail, static_cast<size_t>(capacity), "Schannel error 0x%08lX", static_cast<unsigned long>(status));
}

// True when the credentials would offer nothing older than TLS 1.2, as far
// as Schannel tells.
bool offers_only_new(CredHandle* cred) {
  SecPkgCred_SupportedProtocols supported;
  memset(&supported, 0, sizeof supported);
  if (QueryCredentialsAttributesA(cred, SECPKG_ATTR_SUPPORTED_PROTOCOLS, &supported) != SEC_E_OK) return true;
  return (supported.grbitProtocol & OLD_PROTOCOLS) == 0;
}

// Newer Schannel takes SCH_CREDENTIALS, which is the only way to TLS 1.3
// there; older Schannel knows only SCHANNEL_CRED, and some (Wine's) takes
// SCH_CREDENTIALS but does not apply its protocol limits: then the older
// form, whose limits it applies, is used.
bool acquire_credentials(TlsSession* s) {
  TLS_PARAMETERS parameters;
  memset(&parameters, 0, sizeof parameters);
  parameters.grbitDisabledProtocols = OLD_PROTOCOLS;
  SCH_CREDENTIALS modern;
  memset(&modern, 0, sizeof modern);
  modern.dwVersion = SCH_CREDENTIALS_VERSION;
  modern.dwFlags = CRED_FLAGS;
  modern.cTlsParameters = 1;
  modern.pTlsParameters = &parameters;
  TimeStamp expiry;
  char package[] = UNISP_NAME_A;
  if (AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &modern, nullptr, nullptr, &s->cred,
                                &expiry) == SEC_E_OK) {
    if (offers_only_new(&s->cred)) return s->has_cred = true;
    FreeCredentialsHandle(&s->cred);
  }
  SCHANNEL_CRED classic;
  memset(&classic, 0, sizeof classic);
  classic.dwVersion = SCHANNEL_CRED_VERSION;
  classic.dwFlags = CRED_FLAGS;
  classic.grbitEnabledProtocols = NEW_PROTOCOLS;
  return s->has_cred = AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &classic, nullptr,
                                                 nullptr, &s->cred, &expiry) == SEC_E_OK;
}

// Sends the token Schannel made (if any) and frees it.
TlsResult send_token(TlsSession* s, SecBuffer* token) {
  TlsResult r = TLS_OK;
  if (token->pvBuffer && token->cbBuffer > 0)
    r = tls_send_all(s->sock, static_cast<const char*>(token->pvBuffer), static_cast<int>(token->cbBuffer));
  if (token->pvBuffer) FreeContextBuffer(token->pvBuffer);
  token->pvBuffer = nullptr;
  return r;
}

// Keeps what the last call left unread at the start of the input.
void keep_extra(TlsSession* s, const SecBuffer* extra) {
  if (extra->BufferType != SECBUFFER_EXTRA || extra->cbBuffer == 0) {
    s->in_length = 0;
    return;
  }
  const int keep = static_cast<int>(extra->cbBuffer);
  memmove(s->in, s->in + s->in_length - keep, static_cast<size_t>(keep));
  s->in_length = keep;
}

TlsResult read_more(TlsSession* s, long long deadline) {
  if (s->in_length >= IN_CAPACITY) return TLS_FAILED;
  int got = 0;
  const TlsResult r = tls_read_some(s->sock, s->pump, deadline, s->in + s->in_length, IN_CAPACITY - s->in_length, &got);
  const int keep = got < TLS_HELLO_PEEK - s->answer_length ? got : TLS_HELLO_PEEK - s->answer_length;
  memcpy(s->answer + s->answer_length, s->in + s->in_length, static_cast<size_t>(keep));
  s->answer_length += keep;
  s->in_length += got;
  return r;
}

// Schannel's errors do not tell a server of only old versions from other
// faults: the version its hello picked does.
bool picked_old_version(const TlsSession* s) {
  const int version = tls_hello_version(s->answer, s->answer_length);
  return version != 0 && version < 0x0303;
}

// One round of InitializeSecurityContext on what has come in.
SECURITY_STATUS handshake_step(TlsSession* s, SecBuffer* token, SecBuffer* extra) {
  SecBuffer in[2];
  in[0].BufferType = SECBUFFER_TOKEN;
  in[0].pvBuffer = s->in;
  in[0].cbBuffer = static_cast<unsigned long>(s->in_length);
  in[1].BufferType = SECBUFFER_EMPTY;
  in[1].pvBuffer = nullptr;
  in[1].cbBuffer = 0;
  SecBufferDesc in_desc = {SECBUFFER_VERSION, 2, in};
  token->BufferType = SECBUFFER_TOKEN;
  token->pvBuffer = nullptr;
  token->cbBuffer = 0;
  SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, token};
  const bool first = !s->has_ctx;
  unsigned long attributes = 0;
  const SECURITY_STATUS status = InitializeSecurityContextA(&s->cred, first ? nullptr : &s->ctx, s->target,
                                                            CONTEXT_FLAGS, 0, 0, first ? nullptr : &in_desc, 0,
                                                            first ? &s->ctx : nullptr, &out_desc, &attributes, nullptr);
  if (first && (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK)) s->has_ctx = true;
  *extra = in[1];
  return status;
}

// Runs the handshake until Schannel calls it done; also serves the
// handshake messages that come after it (Schannel hands them back as
// SEC_I_RENEGOTIATE), then with what is already in the input.
TlsResult run_handshake(TlsSession* s, long long deadline, bool reading, char* detail, int capacity) {
  for (;;) {
    if (reading) {
      const TlsResult got = read_more(s, deadline);
      if (got != TLS_OK) return got == TLS_FAILED ? TLS_HANDSHAKE_FAILED : got;
    }
    SecBuffer token, extra;
    const SECURITY_STATUS status = handshake_step(s, &token, &extra);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      reading = true;
      continue;
    }
    // What Schannel made goes out: the next flight, or the alert that says why we stop.
    const TlsResult sent = send_token(s, &token);
    if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED || status == SEC_I_INCOMPLETE_CREDENTIALS) {
      if (sent != TLS_OK) return sent;
      if (status == SEC_E_OK) {
        keep_extra(s, &extra);
        return TLS_OK;
      }
      // Without a client certificate of our own, the handshake goes on as it is.
      if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
        reading = false;
        continue;
      }
      keep_extra(s, &extra);
      reading = s->in_length == 0;
      continue;
    }
    status_detail(status, detail, capacity);
    return picked_old_version(s) ? TLS_PROTOCOL_TOO_OLD : TLS_HANDSHAKE_FAILED;
  }
}

TlsResult result_of_policy(DWORD error) {
  switch (error) {
    case 0:
      return TLS_OK;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
      return TLS_NAME_MISMATCH;
    case static_cast<DWORD>(CERT_E_EXPIRED):
    case static_cast<DWORD>(CERT_E_VALIDITYPERIODNESTING):
      return TLS_EXPIRED;
    default:
      return TLS_UNTRUSTED;
  }
}

// What the chain engine found wrong, in the order OpenSSL reports it too:
// the issuer first, the dates last (TLS_OK when nothing).
TlsResult result_of_chain(DWORD errors, bool dates) {
  const DWORD untrusted = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                          CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_REVOKED | CERT_TRUST_IS_CYCLIC |
                          CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_INVALID_BASIC_CONSTRAINTS |
                          CERT_TRUST_INVALID_EXTENSION | CERT_TRUST_INVALID_NAME_CONSTRAINTS;
  if (!dates) return errors & untrusted ? TLS_UNTRUSTED : TLS_OK;
  return errors & CERT_TRUST_IS_NOT_TIME_VALID ? TLS_EXPIRED : TLS_OK;
}

// The SSL policy with the server's name (it also looks at the chain, but
// not at every fault of it under every Schannel: Wine's lets a chain that
// stops short pass, hence result_of_chain).
TlsResult check_policy(PCCERT_CHAIN_CONTEXT chain, const char* server_name, char* detail, int capacity) {
  WCHAR wide_name[256];
  if (MultiByteToWideChar(CP_ACP, 0, server_name, -1, wide_name, 256) == 0) wide_name[0] = 0;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl_para;
  memset(&ssl_para, 0, sizeof ssl_para);
  ssl_para.cbSize = sizeof ssl_para;
  ssl_para.dwAuthType = AUTHTYPE_SERVER;
  ssl_para.pwszServerName = wide_name;
  CERT_CHAIN_POLICY_PARA policy;
  memset(&policy, 0, sizeof policy);
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl_para;
  CERT_CHAIN_POLICY_STATUS status;
  memset(&status, 0, sizeof status);
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) return TLS_UNTRUSTED;
  const TlsResult r = result_of_policy(status.dwError);
  if (r != TLS_OK) snprintf(detail, static_cast<size_t>(capacity), "policy error 0x%08lX", status.dwError);
  return r;
}

// The chain to a root the system trusts, for server use; the server's name;
// the dates, of the chain and once more of the certificate on its own.
TlsResult check_chain(PCCERT_CONTEXT cert, const char* server_name, char* detail, int capacity) {
  LPSTR usage[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para;
  memset(&para, 0, sizeof para);
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain)) {
    snprintf(detail, static_cast<size_t>(capacity), "no chain (error %lu)", GetLastError());
    return TLS_UNTRUSTED;
  }
  const DWORD errors = chain->TrustStatus.dwErrorStatus;
  TlsResult r = result_of_chain(errors, false);
  if (r == TLS_OK) r = check_policy(chain, server_name, detail, capacity);
  if (r == TLS_OK) r = result_of_chain(errors, true);
  CertFreeCertificateChain(chain);
  if (r == TLS_OK && CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0) r = TLS_EXPIRED;
  return r;
}

// The server's certificate: its fingerprint into `info`, then the pin or the chain.
TlsResult check_certificate(TlsSession* s, const char* server_name, const uint8_t* pinned, TlsInfo* info, char* detail,
                            int capacity) {
  PCCERT_CONTEXT cert = nullptr;
  if (QueryContextAttributesA(&s->ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK || !cert)
    return TLS_UNTRUSTED;
  uint8_t digest[SHA256_BYTES];
  const bool digested = sha256_digest(cert->pbCertEncoded, cert->cbCertEncoded, digest);
  if (digested) fingerprint_format(digest, info->fingerprint);
  TlsResult r;
  if (pinned) {
    // A pinned certificate stands for itself: its issuer, names and dates do not matter.
    r = digested && memcmp(digest, pinned, SHA256_BYTES) == 0 ? TLS_OK : TLS_PIN_MISMATCH;
  } else {
    r = check_chain(cert, server_name, detail, capacity);
  }
  CertFreeCertificateContext(cert);
  return r;
}

// The SHA-2 algorithm ids (declared only for newer Windows than the program targets).
const char* hash_name(ALG_ID hash) {
  switch (hash) {
    case ALG_CLASS_HASH | ALG_TYPE_ANY | 12:
      return "SHA256";
    case ALG_CLASS_HASH | ALG_TYPE_ANY | 13:
      return "SHA384";
    case ALG_CLASS_HASH | ALG_TYPE_ANY | 14:
      return "SHA512";
    default:
      return nullptr;
  }
}

void describe_cipher(TlsSession* s, const SecPkgContext_ConnectionInfo& connection, TlsInfo* info) {
  SecPkgContext_CipherInfo cipher;
  memset(&cipher, 0, sizeof cipher);
  if (QueryContextAttributesW(&s->ctx, SECPKG_ATTR_CIPHER_INFO, &cipher) == SEC_E_OK && cipher.szCipherSuite[0]) {
    WideCharToMultiByte(CP_ACP, 0, cipher.szCipherSuite, -1, info->cipher, sizeof info->cipher, nullptr, nullptr);
    // Wine composes the name and leaves the hash of AEAD suites "<unknown>": put it in.
    char* unknown = strstr(info->cipher, "<unknown>");
    const char* hash = hash_name(connection.aiHash);
    if (unknown && hash) snprintf(unknown, sizeof info->cipher - (unknown - info->cipher), "%s", hash);
    return;
  }
  // Without the suite's name: the algorithm numbers Schannel always tells.
  snprintf(info->cipher, sizeof info->cipher, "cipher 0x%04X (%lu bits), hash 0x%04X, exchange 0x%04X",
           connection.aiCipher, connection.dwCipherStrength, connection.aiHash, connection.aiExch);
}

// The protocol agreed, into `info`; anything older than TLS 1.2 is refused
// here too, whatever the credentials did not prevent.
TlsResult check_protocol(TlsSession* s, TlsInfo* info) {
  SecPkgContext_ConnectionInfo connection;
  memset(&connection, 0, sizeof connection);
  if (QueryContextAttributesA(&s->ctx, SECPKG_ATTR_CONNECTION_INFO, &connection) != SEC_E_OK)
    return TLS_HANDSHAKE_FAILED;
  const DWORD p = connection.dwProtocol;
  snprintf(info->protocol, sizeof info->protocol, "%s",
           (p & SP_PROT_TLS1_3_CLIENT)   ? "TLS 1.3"
           : (p & SP_PROT_TLS1_2_CLIENT) ? "TLS 1.2"
                                         : "older TLS");
  describe_cipher(s, connection, info);
  return (p & NEW_PROTOCOLS) ? TLS_OK : TLS_PROTOCOL_TOO_OLD;
}

TlsResult prepare_records(TlsSession* s) {
  if (QueryContextAttributesA(&s->ctx, SECPKG_ATTR_STREAM_SIZES, &s->sizes) != SEC_E_OK) return TLS_HANDSHAKE_FAILED;
  const unsigned long record = s->sizes.cbHeader + s->sizes.cbMaximumMessage + s->sizes.cbTrailer;
  if (s->sizes.cbMaximumMessage == 0 || record > static_cast<unsigned long>(IN_CAPACITY)) return TLS_HANDSHAKE_FAILED;
  s->out_capacity = static_cast<int>(record);
  s->out = new char[record];
  s->plain = new char[IN_CAPACITY];
  return TLS_OK;
}

// Hands out decrypted data that is waiting; 0 when none is.
int take_plain(TlsSession* s, char* buffer, int capacity) {
  const int n = s->plain_length - s->plain_at < capacity ? s->plain_length - s->plain_at : capacity;
  if (n <= 0) return 0;
  memcpy(buffer, s->plain + s->plain_at, static_cast<size_t>(n));
  crypto_wipe(s->plain + s->plain_at, static_cast<size_t>(n));
  s->plain_at += n;
  return n;
}

// Decrypts the first record of the input. SEC_E_OK with the data waiting
// in `plain` (maybe none, for a record without data).
SECURITY_STATUS decrypt_record(TlsSession* s) {
  SecBuffer b[4];
  b[0].BufferType = SECBUFFER_DATA;
  b[0].pvBuffer = s->in;
  b[0].cbBuffer = static_cast<unsigned long>(s->in_length);
  for (int i = 1; i < 4; ++i) {
    b[i].BufferType = SECBUFFER_EMPTY;
    b[i].pvBuffer = nullptr;
    b[i].cbBuffer = 0;
  }
  SecBufferDesc desc = {SECBUFFER_VERSION, 4, b};
  const SECURITY_STATUS status = DecryptMessage(&s->ctx, &desc, 0, nullptr);
  if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) return status;
  const SecBuffer* extra = nullptr;
  for (int i = 1; i < 4; ++i) {
    if (b[i].BufferType == SECBUFFER_DATA && b[i].cbBuffer <= static_cast<unsigned long>(IN_CAPACITY)) {
      memcpy(s->plain, b[i].pvBuffer, b[i].cbBuffer);
      crypto_wipe(b[i].pvBuffer, b[i].cbBuffer);
      s->plain_at = 0;
      s->plain_length = static_cast<int>(b[i].cbBuffer);
    }
    if (b[i].BufferType == SECBUFFER_EXTRA) extra = &b[i];
  }
  SecBuffer none = {0, SECBUFFER_EMPTY, nullptr};
  keep_extra(s, extra ? extra : &none);
  return status;
}

void send_close_notify(TlsSession* s) {
  DWORD kind = SCHANNEL_SHUTDOWN;
  SecBuffer control = {sizeof kind, SECBUFFER_TOKEN, &kind};
  SecBufferDesc control_desc = {SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(&s->ctx, &control_desc) != SEC_E_OK) return;
  SecBuffer token = {0, SECBUFFER_TOKEN, nullptr};
  SecBufferDesc out_desc = {SECBUFFER_VERSION, 1, &token};
  unsigned long attributes = 0;
  const SECURITY_STATUS status = InitializeSecurityContextA(&s->cred, &s->ctx, s->target, CONTEXT_FLAGS, 0, 0, nullptr,
                                                            0, nullptr, &out_desc, &attributes, nullptr);
  if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
    send_token(s, &token);
  } else if (token.pvBuffer) {
    FreeContextBuffer(token.pvBuffer);
  }
}

}  // namespace

TlsResult tls_backend_start(int32_t* sock, const char* server_name, const uint8_t* pinned, const TlsOptions& opts,
                            TlsSession** out, TlsInfo* info, char* detail, int detail_capacity) {
  TlsSession* s = new TlsSession;
  s->sock = sock;
  s->pump = opts.pump;
  snprintf(s->target, sizeof s->target, "%s", server_name);
  TlsResult r = acquire_credentials(s) ? TLS_OK : TLS_UNAVAILABLE;
  if (r == TLS_OK) {
    tls_limit_sends(sock, opts.timeout_ms);
    r = run_handshake(s, tls_deadline_after(opts.timeout_ms), false, detail, detail_capacity);
  }
  if (r == TLS_OK) r = check_protocol(s, info);
  if (r == TLS_OK) r = check_certificate(s, server_name, pinned, info, detail, detail_capacity);
  if (r == TLS_OK) r = prepare_records(s);
  if (r != TLS_OK) {
    free_session(s);
    return r;
  }
  *out = s;
  return TLS_OK;
}

int tls_backend_record_data(const TlsSession* s) { return static_cast<int>(s->sizes.cbMaximumMessage); }

TlsResult tls_backend_send_record(TlsSession* s, const char* data, int length, long long timeout_ms) {
  tls_limit_sends(s->sock, timeout_ms);
  char* body = s->out + s->sizes.cbHeader;
  memcpy(body, data, static_cast<size_t>(length));
  SecBuffer b[4] = {{s->sizes.cbHeader, SECBUFFER_STREAM_HEADER, s->out},
                    {static_cast<unsigned long>(length), SECBUFFER_DATA, body},
                    {s->sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, body + length},
                    {0, SECBUFFER_EMPTY, nullptr}};
  SecBufferDesc desc = {SECBUFFER_VERSION, 4, b};
  TlsResult r = TLS_FAILED;
  if (EncryptMessage(&s->ctx, 0, &desc, 0) == SEC_E_OK)
    r = tls_send_all(s->sock, s->out, static_cast<int>(b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer));
  // What was sent in the clear stays nowhere.
  crypto_wipe(s->out, static_cast<size_t>(s->out_capacity));
  return r;
}

TlsResult tls_recv(TlsSession* s, char* buffer, int capacity, int* received, long long timeout_ms) {
  *received = 0;
  if (capacity <= 0) return TLS_FAILED;
  const long long deadline = tls_deadline_after(timeout_ms);
  for (;;) {
    if ((*received = take_plain(s, buffer, capacity)) > 0) return TLS_OK;
    SECURITY_STATUS status = s->in_length > 0 ? decrypt_record(s) : SEC_E_INCOMPLETE_MESSAGE;
    if (status == SEC_E_OK) continue;
    if (status == SEC_I_CONTEXT_EXPIRED) return TLS_CLOSED;
    if (status == SEC_I_RENEGOTIATE) {
      char detail[128];
      const TlsResult r = run_handshake(s, deadline, s->in_length == 0, detail, sizeof detail);
      if (r != TLS_OK) return r == TLS_TIMED_OUT || r == TLS_CLOSED ? r : TLS_FAILED;
      continue;
    }
    if (status != SEC_E_INCOMPLETE_MESSAGE) return TLS_FAILED;
    const TlsResult got = read_more(s, deadline);
    if (got != TLS_OK) return got;
  }
}

void tls_close(TlsSession* s) {
  if (!s) return;
  if (s->has_ctx) send_close_notify(s);
  free_session(s);
}
