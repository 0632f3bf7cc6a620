// The TLS layer against a real TLS server (Python's ssl on loopback) with
// certificates made by openssl: what is accepted, what is refused and why,
// time limits, cancelling, and data in many records both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/sock.h"
#include "platform/tls.h"
#include "tests/unit/tls_peer.h"

namespace {

// The function-local static makes the certificates at the first call and shares them with all
// later tests. SetUp below calls it before a test body runs, so SSL_CERT_FILE is already set when
// the first handshake starts.
const tlstest::Certs& certs() {
  static tlstest::Certs made;
  return made;
}

// One connection to a server and what tls_start made of it.
struct Attempt {
  int32_t sock = -1;
  TlsSession* session = nullptr;
  TlsInfo info;
  // Stays as it is when the loopback connection fails, so such an Attempt can't pass for TLS_OK.
  TlsResult result = TLS_HANDSHAKE_FAILED;
  char why[512] = "";

  Attempt(uint16_t port, const char* name, TlsOptions opts = TlsOptions()) {
    sock = loopback::connect_to(port);
    // A negative limit is replaced by 20 s, so that a hanging handshake ends as a failed test. A
    // limit set by the test, such as 400 ms, is kept.
    if (opts.timeout_ms < 0) opts.timeout_ms = 20000;
    if (sock != -1) result = tls_start(&sock, name, opts, &session, &info, why, sizeof why);
  }
  // The session goes before the socket it runs over. After a refusal `session` is still null and
  // is handed on as it is. `sock` is looked at again because tls_start was given its address.
  ~Attempt() {
    tls_close(session);
    if (sock != -1) sock_shutdown_close(sock);
  }
};

class Tls : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs against
  // certificates that were not made.
  void SetUp() override { ASSERT_TRUE(certs().ok()) << "openssl could not make the test certificates"; }
};

TEST_F(Tls, TrustedCertificateConnectsWithTls13AndCarriesData) {
  tlstest::Server server(certs(), "good");
  ASSERT_NE(server.port(), 0);
  for (const char* name : {"localhost", "127.0.0.1"}) {
    Attempt a(server.port(), name);
    ASSERT_EQ(a.result, TLS_OK) << name << ": " << a.why;
    EXPECT_STREQ(a.why, "");
    EXPECT_STREQ(a.info.protocol, "TLS 1.3");
    EXPECT_STREQ(a.info.cipher, "TLS_AES_256_GCM_SHA384");
    EXPECT_EQ(a.info.fingerprint, certs().fingerprint("good"));
    // The peer echoes what it gets, so reading the same six bytes back proves both directions.
    ASSERT_EQ(tls_send(a.session, "EHLO\r\n", 6, 5000), TLS_OK);
    char got[64];
    int n = 0;
    ASSERT_EQ(tls_recv(a.session, got, sizeof got, &n, 5000), TLS_OK);
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), "EHLO\r\n");
  }
}

// One row: the server shows `cert`, the client asks for `name`, and `why` is how the expected text
// begins.
struct Refusal {
  const char* cert;
  const char* name;
  const char* pin_of;  // whose fingerprint is pinned, or null
  TlsResult result;
  const char* why;
};

TEST_F(Tls, EachCheckAcceptsOrRefusesWithItsReason) {
  const Refusal cases[] = {
      {"other", "localhost", nullptr, TLS_NAME_MISMATCH,
       "The certificate of localhost is not trusted: it was made out for another name."},
      {"good", "other.example", nullptr, TLS_NAME_MISMATCH,
       "The certificate of other.example is not trusted: it was made out for another name."},
      {"good", "127.0.0.2", nullptr, TLS_NAME_MISMATCH,
       "The certificate of 127.0.0.2 is not trusted: it was made out for another name."},
      {"expired", "localhost", nullptr, TLS_EXPIRED,
       "The certificate of localhost is not trusted: it has expired or is not valid yet."},
      {"self", "localhost", nullptr, TLS_UNTRUSTED,
       "The certificate of localhost is not trusted: it was issued by an unknown authority."},
      // A pin accepts its own certificate, whoever issued it and whatever it names.
      {"self", "localhost", "self", TLS_OK, ""},
      {"self", "mail.example.org", "self", TLS_OK, ""},
      {"good", "localhost", "good", TLS_OK, ""},
      // ... and nothing else, not even a certificate the system trusts.
      {"good", "localhost", "self", TLS_PIN_MISMATCH, "The certificate of localhost is not the pinned one."},
      {"self", "localhost", "good", TLS_PIN_MISMATCH, "The certificate of localhost is not the pinned one."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " as " + c.name + (c.pin_of ? std::string(" pinned to ") + c.pin_of : ""));
    tlstest::Server server(certs(), c.cert);
    ASSERT_NE(server.port(), 0);
    // Declared before the Attempt and so destroyed after it: the characters behind the pointer in
    // `opts` last through the handshake.
    const std::string pin = c.pin_of ? certs().fingerprint(c.pin_of) : "";
    TlsOptions opts;
    opts.pin = pin.c_str();
    Attempt a(server.port(), c.name, opts);
    EXPECT_EQ(a.result, c.result) << a.why;
    // A session is handed out exactly when the result is TLS_OK; a refusal must leave the pointer
    // null.
    EXPECT_EQ(a.session != nullptr, c.result == TLS_OK);
    // Only the beginning is compared, because a refusal may go on with the certificate's
    // fingerprint.
    EXPECT_EQ(std::string(a.why).substr(0, strlen(c.why)), c.why);
    // The certificate seen is told, for the user who wants to pin it.
    EXPECT_EQ(a.info.fingerprint, certs().fingerprint(c.cert));
  }
}

TEST_F(Tls, RefusalsThatAPinCouldHelpTellTheFingerprint) {
  tlstest::Server server(certs(), "self");
  Attempt a(server.port(), "localhost");
  ASSERT_EQ(a.result, TLS_UNTRUSTED);
  EXPECT_NE(std::string(a.why).find("Its SHA-256 fingerprint is " + certs().fingerprint("self") + "."),
            std::string::npos)
      << a.why;
}

TEST_F(Tls, APinThatIsNoFingerprintIsRefusedBeforeConnecting) {
  tlstest::Server server(certs(), "good");
  TlsOptions opts;
  // Three pairs give 6 hexadecimal digits where 64 are needed.
  opts.pin = "AB:CD:EF";
  Attempt a(server.port(), "localhost", opts);
  EXPECT_EQ(a.result, TLS_BAD_PIN);
  EXPECT_STREQ(a.why, "The pinned fingerprint for localhost is not a SHA-256 fingerprint (64 hexadecimal digits).");
}

TEST_F(Tls, AServerOfOnlyOldProtocolVersionsIsRefused) {
  tlstest::Server server(certs(), "good", "--old");
  ASSERT_NE(server.port(), 0);
  Attempt a(server.port(), "localhost");
  EXPECT_EQ(a.result, TLS_PROTOCOL_TOO_OLD) << a.why;
  EXPECT_STREQ(a.why, "localhost offers only an old version of TLS (older than TLS 1.2), which is not safe.");
}

// Global because the pump is a plain function without arguments that could carry a counter. The
// test sets it to 0 before use.
std::atomic<int> pumped{0};
void count_pump() { pumped += 1; }

TEST_F(Tls, AHandshakeThatStallsHalfWayEndsAtItsTimeLimitPumpingMeanwhile) {
  tlstest::Server server(certs(), "good", "--stall");
  ASSERT_NE(server.port(), 0);
  pumped = 0;
  TlsOptions opts;
  // 400 ms hold four slices of 100 ms with three gaps between them, hence the count of at least 3
  // expected below.
  opts.timeout_ms = 400;
  opts.pump = count_pump;
  Attempt a(server.port(), "localhost", opts);
  EXPECT_EQ(a.result, TLS_TIMED_OUT);
  EXPECT_STREQ(a.why, "localhost did not answer in time on the secure connection.");
  // 100 ms slices: the pump ran between them.
  EXPECT_GE(pumped.load(), 3);
}

TEST_F(Tls, AReadEndsAtItsTimeLimitAndTheSessionGoesOn) {
  tlstest::Server server(certs(), "good");
  Attempt a(server.port(), "localhost");
  ASSERT_EQ(a.result, TLS_OK) << a.why;
  char got[16];
  // Starts at -1 so that the 0 expected after the time-out shows that tls_recv wrote it.
  int n = -1;
  // Nothing has been sent yet, so the peer has nothing to echo and the read must use up its 200
  // ms.
  EXPECT_EQ(tls_recv(a.session, got, sizeof got, &n, 200), TLS_TIMED_OUT);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(tls_send(a.session, "ping", 4, 5000), TLS_OK);
  ASSERT_EQ(tls_recv(a.session, got, sizeof got, &n, 5000), TLS_OK);
  EXPECT_EQ(std::string(got, static_cast<size_t>(n)), "ping");
}

// A cancel from another thread sets the socket to -1, as net_close does; here
// the pump does it, at the first slice of the read it is armed for.
int32_t* cancelled_sock = nullptr;
void cancel_pump() {
  if (cancelled_sock) __atomic_store_n(cancelled_sock, -1, __ATOMIC_RELEASE);
}

TEST_F(Tls, AReadOnASocketClosedUnderItEndsAsClosed) {
  tlstest::Server server(certs(), "good");
  int32_t sock = loopback::connect_to(server.port());
  ASSERT_NE(sock, -1);
  // The cancel overwrites `sock` with -1; this copy is what still allows the descriptor to be
  // closed at the end.
  const int32_t real = sock;
  TlsSession* session = nullptr;
  TlsOptions opts;
  opts.timeout_ms = 20000;
  opts.pump = cancel_pump;
  // The pump may run during the handshake too. Null makes it do nothing there, so the cancel can't
  // hit tls_start.
  cancelled_sock = nullptr;
  ASSERT_EQ(tls_start(&sock, "localhost", opts, &session, nullptr, nullptr, 0), TLS_OK);
  // Armed only now. The peer has nothing to echo, so the read waits until the pump sets `sock` to
  // -1. Its 20 s limit is far beyond the first slice, which tells TLS_CLOSED apart from a
  // time-out.
  cancelled_sock = &sock;
  char got[16];
  int n = -1;
  EXPECT_EQ(tls_recv(session, got, sizeof got, &n, 20000), TLS_CLOSED);
  EXPECT_EQ(n, 0);
  // Disarmed before `sock` goes out of scope, or the global would point to a dead local.
  cancelled_sock = nullptr;
  tls_close(session);
  sock_shutdown_close(real);
}

TEST_F(Tls, BigDataCrossesInManyRecordsBothWays) {
  tlstest::Server server(certs(), "good");
  Attempt a(server.port(), "localhost");
  ASSERT_EQ(a.result, TLS_OK) << a.why;
  std::string sent, echoed;
  // The numbered lines make lost, repeated or swapped pieces show up in the comparison at the end.
  for (int i = 0; sent.size() < 1000000; ++i) sent += "line " + std::to_string(i) + " of the big mail\r\n";
  const size_t piece = 48 * 1024;  // three records and more each
  char got[5000];
  for (size_t at = 0; at < sent.size(); at += piece) {
    const int length = static_cast<int>(std::min(piece, sent.size() - at));
    ASSERT_EQ(tls_send(a.session, sent.data() + at, length, 5000), TLS_OK);
    // The echo of each piece is drained before the next is sent; otherwise both sides could fill
    // their buffers and wait for each other. A full record of 16384 bytes needs four reads into
    // the 5000 bytes of `got`, so data left over from a record must be kept between calls.
    while (echoed.size() < at + static_cast<size_t>(length)) {
      int n = 0;
      ASSERT_EQ(tls_recv(a.session, got, sizeof got, &n, 5000), TLS_OK);
      // A TLS_OK with no bytes would keep this loop running for ever.
      ASSERT_GT(n, 0);
      ASSERT_LE(n, static_cast<int>(sizeof got));
      echoed.append(got, static_cast<size_t>(n));
    }
  }
  // Compared as a plain truth value, so a failure does not print both texts of a million bytes.
  EXPECT_TRUE(echoed == sent);
}

}  // namespace
