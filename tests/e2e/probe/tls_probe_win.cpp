// tls-probe: runs the program's TLS layer (platform/tls.h over Schannel)
// from the command line, for the Wine suite tests/e2e/test_tls.py.
//
//   tls-probe trust CERT.pem      adds a certificate to the Root store of the
//   tls-probe untrust CERT.pem    local machine / takes it out again (only ever
//                                 run in the bench's private Wine prefix)
//   tls-probe connect PORT NAME [--pin FINGERPRINT] [--timeout MS] [--echo BYTES]
//                                 connects to 127.0.0.1:PORT, starts TLS for NAME
//                                 and prints "key<TAB>value" lines: result,
//                                 protocol, cipher, fingerprint, why, and with
//                                 --echo whether that many bytes came back whole
//   tls-probe sha256 TEXT|--million-a
//                                 prints the SHA-256 of TEXT (or of a million "a")
//
// Exit status: 0 done (whatever the result), 1 failed, 2 usage.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "platform/sock.h"
#include "platform/tls.h"

namespace {

const char* const RESULT_NAMES[] = {
    "ok",      "untrusted",        "name_mismatch", "expired", "pin_mismatch", "bad_pin",
    "too_old", "handshake_failed", "timed_out",     "closed",  "failed",       "unavailable",
};

int usage() {
  fputs(
      "usage: tls-probe trust|untrust CERT.pem\n"
      "       tls-probe connect PORT NAME [--pin FINGERPRINT] [--timeout MS] [--echo BYTES]\n"
      "       tls-probe sha256 TEXT|--million-a\n",
      stderr);
  return 2;
}

bool read_der(const char* path, std::vector<BYTE>* der) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  std::string pem;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) pem.append(chunk, n);
  fclose(f);
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return false;
  der->resize(size);
  return CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der->data(), &size, nullptr, nullptr) != 0;
}

// The local machine's Root store as the registry keeps it (Wine's system
// store adds the host's roots in memory, and does not delete through them).
int change_root_store(const char* path, bool add) {
  std::vector<BYTE> der;
  PCCERT_CONTEXT cert = nullptr;
  if (!read_der(path, &der) ||
      !(cert = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())))) {
    fprintf(stderr, "tls-probe: cannot read %s\n", path);
    return 1;
  }
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  BOOL ok = root != nullptr;
  if (ok && add) ok = CertAddCertificateContextToStore(root, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (ok && !add) {
    PCCERT_CONTEXT stored = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    // Deleting frees the context it is given.
    ok = !stored || CertDeleteCertificateFromStore(stored);
  }
  if (!ok) fprintf(stderr, "tls-probe: the Root store refused (%lu)\n", GetLastError());
  if (root) CertCloseStore(root, 0);
  CertFreeCertificateContext(cert);
  return ok ? 0 : 1;
}

int32_t connect_loopback(int port) {
  CallAddress to;
  memset(&to, 0, sizeof to);
  to.family = 2;
  to.port = htons(static_cast<u_short>(port));
  sock_parse_dotted("127.0.0.1", &to.address);
  int32_t s = sock_stream();
  if (s != -1 && sock_connect_start(s, &to) != 0) {
    sock_shutdown_close(s);
    s = -1;
  }
  return s;
}

// Sends `bytes` of a pattern in pieces and reads each back; true when all came back as sent.
bool echo(TlsSession* session, int bytes) {
  std::string sent;
  for (int i = 0; static_cast<int>(sent.size()) < bytes; ++i) sent += "line " + std::to_string(i) + " of the mail\r\n";
  sent.resize(static_cast<size_t>(bytes));
  std::string back;
  const size_t piece = 48 * 1024;
  char got[5000];
  for (size_t at = 0; at < sent.size(); at += piece) {
    const size_t length = sent.size() - at < piece ? sent.size() - at : piece;
    if (tls_send(session, sent.data() + at, static_cast<int>(length), 10000) != TLS_OK) return false;
    while (back.size() < at + length) {
      int n = 0;
      if (tls_recv(session, got, sizeof got, &n, 10000) != TLS_OK) return false;
      back.append(got, static_cast<size_t>(n));
    }
  }
  return back == sent;
}

int connect_command(int argc, char** argv) {
  if (argc < 4) return usage();
  const int port = atoi(argv[2]);
  const char* name = argv[3];
  TlsOptions opts;
  opts.timeout_ms = 20000;
  int echo_bytes = 0;
  for (int i = 4; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--pin"))
      opts.pin = argv[i + 1];
    else if (!strcmp(argv[i], "--timeout"))
      opts.timeout_ms = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--echo"))
      echo_bytes = atoi(argv[i + 1]);
    else
      return usage();
  }
  if (sock_startup() != 0) return 1;
  int32_t sock = connect_loopback(port);
  if (sock == -1) {
    fprintf(stderr, "tls-probe: cannot connect to port %d\n", port);
    return 1;
  }
  TlsSession* session = nullptr;
  TlsInfo info;
  char why[512] = "";
  const TlsResult r = tls_start(&sock, name, opts, &session, &info, why, sizeof why);
  printf("result\t%s\nprotocol\t%s\ncipher\t%s\nfingerprint\t%s\nwhy\t%s\n", RESULT_NAMES[r], info.protocol,
         info.cipher, info.fingerprint, why);
  if (session && echo_bytes > 0) printf("echo\t%s\n", echo(session, echo_bytes) ? "whole" : "broken");
  tls_close(session);
  sock_shutdown_close(sock);
  sock_cleanup();
  return 0;
}

int sha256_command(const char* text) {
  const std::string input = strcmp(text, "--million-a") ? std::string(text) : std::string(1000000, 'a');
  uint8_t digest[SHA256_BYTES];
  if (!sha256_digest(input.data(), input.size(), digest)) return 1;
  for (uint8_t b : digest) printf("%02x", b);
  printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !strcmp(argv[1], "trust")) return change_root_store(argv[2], true);
  if (argc == 3 && !strcmp(argv[1], "untrust")) return change_root_store(argv[2], false);
  if (argc >= 2 && !strcmp(argv[1], "connect")) return connect_command(argc, argv);
  if (argc == 3 && !strcmp(argv[1], "sha256")) return sha256_command(argv[2]);
  return usage();
}
