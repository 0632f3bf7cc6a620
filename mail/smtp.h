// The SMTP conversation on a connected socket: EHLO (or HELO), the RFC 5321
// envelope, the header and body, the end-of-data line and QUIT.
#pragma once
#include "core/globals.h"
#include "mail/mail_conn.h"
#include "mail/smtp_reply.h"

// Results of smtp_dialogue; each has its status text (smtp_status_text).
enum SmtpResult {
  SMTP_SENT = 0,
  SMTP_NO_GREETING = 1,
  SMTP_NO_HOST_NAME = 2,
  SMTP_HELO_REFUSED = 3,
  SMTP_FROM_REFUSED = 5,
  SMTP_RCPT_REFUSED = 6,
  SMTP_DATA_REFUSED = 7,
  SMTP_SEND_FAILED = 8,
  SMTP_END_REFUSED = 9,
  SMTP_QUIT_REFUSED = 10,
  SMTP_NO_STARTTLS = 11,     // STARTTLS asked for, not offered or refused
  SMTP_TLS_FAILED = 12,      // the connection could not be secured (session->why says why)
  SMTP_NO_AUTH = 13,         // a login is asked for, the server offers neither PLAIN nor LOGIN
  SMTP_AUTH_REFUSED = 14,    // the server refused the login (its line is the reply's)
  SMTP_CLEAR_PASSWORD = 15,  // a login would send the password in the clear
};

// What smtp_command returns when the line could not be sent or no reply came.
constexpr int SMTP_CLASS_FAILED = 5;

struct SmtpMail {
  const char* recipient;  // as typed: the To header; its bare address is the envelope's
  const char* sender;     // EmailAddr: From and Reply-To; its bare address is the envelope's
  const char* subject;    // or nullptr / "": the body's first line
  const char* extra;      // one more header line, or nullptr / ""
  char* body;             // the call's text; the signature may be appended to it
  int body_capacity;
  int security;             // a MailSecurity
  const char* server_name;  // the name the server's certificate must carry
  const char* pin;          // a pinned certificate fingerprint, or null / ""
  const char* user;         // log in as this user (over TLS only), or null / "": no login
  const char* password;
};

struct SmtpSession {
  MailConn conn;
  SmtpReply reply;  // the last reply read
  UiWindow dialog;  // where progress is shown (may be null)
  // What the last EHLO offered.
  bool starttls, auth_plain, auth_login;
  char why[MAIL_TLS_WHY];  // why the connection could not be secured
};

// Sets up a session on the call's socket (reply time-out in seconds; pump
// keeps the calling thread's windows alive). `trace` writes the dialogue to
// the Log window.
void smtp_session_init(SmtpSession* session, int32_t* sock, int timeout_seconds, int pump, bool trace);

// Sends a line (none: nothing) and reads the whole reply: its class digit (2
// for 2xx, ...), or SMTP_CLASS_FAILED when sending or receiving failed. A
// server that sends nothing within the time-out has its connection closed
// (session->conn.stalled tells).
int smtp_command(SmtpSession* session, const char* line);

// As smtp_command for a line that holds a secret: the debug trace shows
// `shown` in its place.
int smtp_secret_command(SmtpSession* session, const char* line, const char* shown);

// Sends one line with SMTP's dot-stuffing and CR LF: false when it failed.
bool smtp_send_line(SmtpSession* session, const char* line);

// The whole conversation; a SmtpResult.
int smtp_dialogue(SmtpSession* session, const SmtpMail* mail);

// The status text of a result ("Sending failed (unknown reason)" for others).
const char* smtp_status_text(int result);
