// The SMTP conversation on a connected socket: EHLO (or HELO), the RFC 5321
// envelope, the header and body, the end-of-data line and QUIT.
#pragma once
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
};

struct SmtpSession {
  MailConn conn;
  SmtpReply reply;  // the last reply read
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

// Sends one line with SMTP's dot-stuffing and CR LF: false when it failed.
bool smtp_send_line(SmtpSession* session, const char* line);

// The whole conversation; a SmtpResult.
int smtp_dialogue(SmtpSession* session, const SmtpMail* mail);

// The status text of a result ("Sending failed (unknown reason)" for others).
const char* smtp_status_text(int result);
