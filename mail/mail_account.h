// What one mail action needs of the settings, copied once under the settings
// lock (Setup may apply meanwhile) and the password wiped when it is done.
#pragma once
#include <cstdint>
#include <string>

enum MailService { MAIL_SMTP, MAIL_POP3 };

struct MailAccount {
  std::string server;    // SmtpServer or Pop3Server
  std::string sender;    // EmailAddr
  std::string user;      // SmtpUsrNam or Pop3UsrNam
  std::string password;  // SmtpPasswd (POP3's comes from the dialog)
  std::string pin;       // MailPin
  int security;          // SmtpSecure or Pop3Secure, a MailSecurity
  explicit MailAccount(MailService service);
  ~MailAccount();
  MailAccount(const MailAccount&) = delete;
  MailAccount& operator=(const MailAccount&) = delete;
};

// The port a server setting without ":port" means: 25, 587 with STARTTLS,
// 465 with TLS from the start.
uint16_t smtp_default_port(int security);
// 110, or 995 with TLS from the start.
uint16_t pop3_default_port(int security);
