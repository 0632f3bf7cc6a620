// The secured mail against a Python stand-in speaking TLS with certificates
// made by openssl: STARTTLS and TLS from the start, AUTH PLAIN and LOGIN, the
// refusals that keep a password off the wire, the certificate checks, and
// POP3 with STLS and on its own TLS port. What went out, and whether it went
// out encrypted, is read from the stand-in's record of every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "calls/mail_port.h"
#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "log/log_view.h"
#include "mail/mail_debug.h"
#include "mail/mail_send.h"
#include "mail/pop3.h"
#include "mail/smtp.h"
#include "tests/fake/place_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_mail_server.h"
#include "tests/unit/tls_peer.h"

namespace {

// PLAIN_TOKEN and the Base64 text in the trace test are derived from this value and have to change
// with it.
const char* const PASSWORD = "s3cret";

// Made on the first call and then shared by all tests in the process, so the certificates are
// generated only once.
tlstest::Certs& certs() {
  static tlstest::Certs made;
  return made;
}

// The path starts at the source directory given at build time, so it does not depend on where the
// test is run.
std::string standin_script() { return std::string(VESK_SOURCE_DIR) + "/tests/e2e/mail_standin.py"; }

// The stand-in on its own record file.
struct Standin {
  // The order of these members matters: record needs scratch, and server is started with record.
  // On destruction the server goes first, while its record file's directory still exists.
  loopback::Scratch scratch;
  std::string record = scratch.file("record.txt");
  tlstest::Server server;
  Standin(const std::string& protocol, const std::string& cert, std::vector<std::string> options)
      : server(args(protocol, cert, record, std::move(options))) {}
  // Static, because it runs while server is still being constructed. The script takes protocol,
  // certificate, key and record file by position, so the options have to come last.
  static std::vector<std::string> args(const std::string& protocol, const std::string& cert, const std::string& record,
                                       std::vector<std::string> options) {
    std::vector<std::string> a = {standin_script(), protocol, certs().file(cert + ".pem"), certs().file(cert + ".key"),
                                  record};
    a.insert(a.end(), options.begin(), options.end());
    return a;
  }
  // The host is given by name, since the certificate is checked against the name connected to.
  std::string address() const { return "localhost:" + std::to_string(server.port()); }
  std::vector<std::string> lines() const {
    std::ifstream in(record);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Compares whole lines, including the "clear: " or "tls: " in front, so a match also proves how
  // the line travelled.
  bool saw(const std::string& line) const {
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // No line in the clear holds `text`.
  bool clear_of(const std::string& text) const {
    // An empty record passes too, so a test needs another check that the exchange took place.
    for (const std::string& l : lines())
      if (l.compare(0, 7, "clear: ") == 0 && l.find(text) != std::string::npos) return false;
    return true;
  }
};

// Owns the message buffer that record.mesg points into. It has to outlive the call, and a copy
// would still point into the original's text.
struct MailCall {
  CallRecord record;
  std::string text = std::string(CALL_MESG_SIZE + 1, '\0');
  MailCall() {
    call_record_init(&record);
    snprintf(record.call, sizeof record.call, "%s", "pc7+bob@example.test");
    // The literal is split because a hex escape takes in every hex digit that follows: the "e"
    // would otherwise become part of \xdf.
    snprintf(&text[0], text.size(), "%s",
             "Gr\xfc\xdf"
             "e");
    record.mesg = &text[0];
    // This is the room in the buffer, not the length of the text; the extra byte allocated above
    // is for the closing NUL.
    record.mlen = CALL_MESG_SIZE;
  }
};

class MailTls : public ::testing::Test {
 protected:
  // The settings are globals, so each test starts from the defaults and sets what it needs;
  // nothing carries over from the test before.
  void SetUp() override {
    ASSERT_TRUE(certs().ok());
    settings_defaults();
    ui_fake::reset();
    snprintf(EmailAddr, sizeof EmailAddr, "%s", "\"Ann\"<ann@example.test>");
    snprintf(SmtpUsrNam, sizeof SmtpUsrNam, "%s", "bob");
    snprintf(SmtpPasswd, sizeof SmtpPasswd, "%s", PASSWORD);
    ServerTimeout = 10;
    ClientShowOK = 0;
    mail_debug = false;
  }
  int send_via(const Standin& standin, int security) {
    snprintf(SmtpServer, sizeof SmtpServer, "%s", standin.address().c_str());
    SmtpSecure = security;
    MailCall call;
    return mail_message(nullptr, &call.record);
  }
  // Searches all recorded status events, so a message that a later one has replaced still counts.
  static bool shown(const std::string& part) {
    for (const auto& e : ui_fake::events_of("place_status"))
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }
};

// PLAIN's token for bob / s3cret, as it would go on the wire.
const char* const PLAIN_TOKEN = "AGJvYgBzM2NyZXQ=";

TEST_F(MailTls, SubmissionLogsInOverTlsOnlyEitherWay) {
  struct {
    const char* name;
    std::vector<std::string> options;
    int security;
    const char* auth_line;
  } cases[] = {
      {"STARTTLS, AUTH PLAIN", {}, MAIL_SECURE_UPGRADE, "tls: AUTH PLAIN AGJvYgBzM2NyZXQ="},
      {"TLS from the start, AUTH LOGIN only", {"--tls", "--auth", "LOGIN"}, MAIL_SECURE_TLS, "tls: AUTH LOGIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the "connected securely" message of the first case would satisfy the check in
    // the second.
    ui_fake::reset();
    Standin standin("smtp", "good", c.options);
    ASSERT_NE(standin.server.port(), 0);
    EXPECT_EQ(send_via(standin, c.security), 0) << place_fake::status();
    EXPECT_TRUE(standin.saw(c.auth_line));
    EXPECT_TRUE(standin.saw("tls: MAIL FROM:<ann@example.test>"));
    EXPECT_TRUE(standin.clear_of("AUTH"));
    EXPECT_TRUE(standin.clear_of("MAIL FROM"));
    // The minor version is left open, as client and server agree on it between them.
    EXPECT_TRUE(shown("connected securely (TLS 1."));
  }
  // After STARTTLS the server is asked again what it offers.
  Standin standin("smtp", "good", {});
  EXPECT_EQ(send_via(standin, MAIL_SECURE_UPGRADE), 0);
  const std::vector<std::string> lines = standin.lines();
  // Guards the indexing below; a shorter record ends the test here.
  ASSERT_GE(lines.size(), 3u);
  // Only the start is compared, because the name after EHLO depends on the machine.
  EXPECT_EQ(lines[0].compare(0, 12, "clear: EHLO "), 0) << lines[0];
  EXPECT_EQ(lines[1], "clear: STARTTLS");
  EXPECT_EQ(lines[2].compare(0, 10, "tls: EHLO "), 0) << lines[2];
}

TEST_F(MailTls, RefusalsKeepThePasswordOffTheWire) {
  {
    SCOPED_TRACE("wrong password");
    snprintf(SmtpPasswd, sizeof SmtpPasswd, "%s", "wrong-one");
    Standin standin("smtp", "good", {});
    EXPECT_EQ(send_via(standin, MAIL_SECURE_UPGRADE), 1);
    // The status joins the program's own sentence with the server's reply, so the user sees the
    // server's reason.
    EXPECT_EQ(place_fake::status(),
              "Email Server refused the login.\n535 5.7.8 Error: authentication failed: bad credentials");
    EXPECT_FALSE(standin.saw("tls: MAIL FROM:<ann@example.test>"));
    snprintf(SmtpPasswd, sizeof SmtpPasswd, "%s", PASSWORD);
  }
  {
    SCOPED_TRACE("no STARTTLS offered");
    ui_fake::reset();
    Standin standin("smtp", "good", {"--no-upgrade"});
    // In upgrade mode a server without STARTTLS is a failure; the mail does not fall back to an
    // unencrypted connection.
    EXPECT_EQ(send_via(standin, MAIL_SECURE_UPGRADE), 1);
    EXPECT_EQ(place_fake::status(), smtp_status_text(SMTP_NO_STARTTLS));
    EXPECT_TRUE(standin.clear_of("AUTH"));
    EXPECT_TRUE(standin.clear_of("MAIL"));
    // Looks for the token itself, so it would be noticed under any command.
    EXPECT_TRUE(standin.clear_of(PLAIN_TOKEN));
  }
  {
    SCOPED_TRACE("a user name without a security mode");
    ui_fake::reset();
    mailtest::Server plain({});
    snprintf(SmtpServer, sizeof SmtpServer, "%s", plain.address().c_str());
    SmtpSecure = MAIL_SECURE_NONE;
    MailCall call;
    EXPECT_EQ(mail_message(nullptr, &call.record), 1);
    EXPECT_EQ(place_fake::status(), smtp_status_text(SMTP_CLEAR_PASSWORD));
    // The refusal comes from the settings alone, before a connection is opened.
    EXPECT_FALSE(plain.connected());
  }
}

TEST_F(MailTls, CertificatesAreCheckedAndAPinnedOneIsTaken) {
  // The self-signed certificate appears twice with only the pin changed, which shows that the pin
  // is what makes it acceptable.
  struct {
    const char* cert;
    bool pin;
    const char* status_part;  // or "" when the mail goes
  } cases[] = {
      {"other", false, "it was made out for another name"},
      {"expired", false, "it has expired or is not valid yet"},
      {"self", false, "it was issued by an unknown authority"},
      {"self", true, ""},
      {"good", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + (c.pin ? " pinned" : ""));
    ui_fake::reset();
    // Written in every case, so that a pin from one case is cleared before the next.
    snprintf(MailPin, sizeof MailPin, "%s", c.pin ? certs().fingerprint(c.cert).c_str() : "");
    Standin standin("smtp", c.cert, {"--tls"});
    const int result = send_via(standin, MAIL_SECURE_TLS);
    if (!c.status_part[0]) {
      EXPECT_EQ(result, 0) << place_fake::status();
      continue;
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(place_fake::status().find("No secure connection to the Email Server:\nThe certificate of localhost"), 0u)
        << place_fake::status();
    EXPECT_NE(place_fake::status().find(c.status_part), std::string::npos) << place_fake::status();
    // With TLS from the start, even EHLO has to wait for the handshake, so a rejected certificate
    // leaves the record empty.
    EXPECT_TRUE(standin.lines().empty()) << "nothing is sent before the certificate is checked";
  }
}

TEST_F(MailTls, TheDebugTraceNamesTheProtocolAndHidesTheLogin) {
  // Lines logged by earlier tests would otherwise be searched as well.
  log_view_clear();
  mail_debug = true;
  // AUTH LOGIN sends user name and password as separate Base64 lines, so the trace has to hide
  // each of them.
  Standin standin("smtp", "good", {"--auth", "LOGIN"});
  EXPECT_EQ(send_via(standin, MAIL_SECURE_UPGRADE), 0) << place_fake::status();
  mail_debug = false;
  bool protocol = false;
  for (const std::string& line : log_view_lines()) {
    EXPECT_EQ(line.find("czNjcmV0"), std::string::npos) << line;  // the password's Base64
    EXPECT_EQ(line.find("Ym9i"), std::string::npos) << line;      // the user's
    EXPECT_EQ(line.find(PASSWORD), std::string::npos) << line;
    if (line.compare(0, 14, "SMTP TLS: TLS ") == 0) protocol = true;
  }
  // Proves that the trace was written; the searches above would also pass on an empty log.
  EXPECT_TRUE(protocol);
}

// Takes over the SMTP fixture's SetUp. The record is a member so that a test can look at it after
// the scan.
class Pop3Tls : public MailTls {
 protected:
  CallRecord record;
  // Returns what pop3_scan returns: the number of announcements found, or -1 on failure, which
  // keeps an error apart from an empty result.
  int scan_via(const Standin& standin, int security, const char* password = PASSWORD) {
    snprintf(Pop3Server, sizeof Pop3Server, "%s", standin.address().c_str());
    snprintf(Pop3UsrNam, sizeof Pop3UsrNam, "%s", "bob");
    Pop3Secure = security;
    call_record_init(&record);
    return pop3_scan(nullptr, &record, password);
  }
};

TEST_F(Pop3Tls, StlsAndTlsFromTheStartFindExactlyTheAnnouncements) {
  struct {
    const char* name;
    std::vector<std::string> options;
    int security;
  } cases[] = {
      {"STLS", {"--mails", "10"}, MAIL_SECURE_UPGRADE},
      {"TLS from the start", {"--mails", "10", "--tls"}, MAIL_SECURE_TLS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui_fake::reset();
    Standin standin("pop3", "good", c.options);
    // The count is checked in three places that have to agree: the return value, the status text
    // and the entries added to the list.
    EXPECT_EQ(scan_via(standin, c.security), 4) << place_fake::status();
    EXPECT_EQ(place_fake::status(), "Checked mail OK\n4 Address Announcements.");
    EXPECT_EQ(ui_fake::events_of("mailbox_list_add").size(), 4u);
    EXPECT_TRUE(standin.saw(std::string("tls: PASS ") + PASSWORD));
    EXPECT_TRUE(standin.clear_of("USER"));
    EXPECT_TRUE(standin.clear_of("PASS"));
    EXPECT_TRUE(shown("connected securely (TLS 1."));
  }
}

TEST_F(Pop3Tls, NoStlsMeansNoLogin) {
  Standin standin("pop3", "good", {"--no-upgrade", "--mails", "3"});
  EXPECT_EQ(scan_via(standin, MAIL_SECURE_UPGRADE), -1);
  EXPECT_EQ(place_fake::status(),
            "The POP3 server does not offer STLS:\nthe password was not sent.\n-ERR Unknown command.");
  // The user name is held back as well as the password, since the login starts only after the
  // upgrade.
  EXPECT_TRUE(standin.clear_of("USER"));
  EXPECT_TRUE(standin.clear_of("PASS"));
  // A failed scan must not leave a socket in the record.
  EXPECT_EQ(record.sock, -1);
}

}  // namespace
