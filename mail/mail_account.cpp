/*
 * Takes one consistent copy of the SMTP or POP3 settings under the settings lock, wipes the copied
 * password when the object ends, and picks the default port that goes with a security mode.
 */
#include "mail/mail_account.h"

#include "core/settings.h"
#include "mail/mail_conn.h"
#include "mail/mail_send.h"
#include "platform/crypto.h"

namespace {

// A stored value other than the two modes becomes 0, which the port functions treat as a plain
// connection.
int known_security(int value) { return value == MAIL_SECURE_UPGRADE || value == MAIL_SECURE_TLS ? value : 0; }

}  // namespace

MailAccount::MailAccount(MailService service) {
  SettingsLock lock;  // one server, user and password that belong together
  sender = EmailAddr;
  pin = MailPin;
  if (service == MAIL_SMTP) {
    server = SmtpServer;
    user = SmtpUsrNam;
    password = SmtpPasswd;
    security = known_security(SmtpSecure);
  } else {
    server = Pop3Server;
    user = Pop3UsrNam;
    security = known_security(Pop3Secure);
  }
}

MailAccount::~MailAccount() { crypto_wipe(&password[0], password.size()); }

uint16_t smtp_default_port(int security) {
  if (security == MAIL_SECURE_TLS) return SMTPS_DEFAULT_PORT;
  return security == MAIL_SECURE_UPGRADE ? SUBMISSION_DEFAULT_PORT : SMTP_DEFAULT_PORT;
}

uint16_t pop3_default_port(int security) {
  return security == MAIL_SECURE_TLS ? POP3S_DEFAULT_PORT : POP3_DEFAULT_PORT;
}
