// The POP3 announcement scanner: logs into the user's mailbox, reads only
// the header of every waiting mail (TOP n 0) and lists the announcements in
// the open-connection dialog. Nothing is downloaded whole, nothing deleted.
#pragma once
#include "core/call_record.h"
#include "core/globals.h"
#include "mail/mail_conn.h"

constexpr int POP3_LINE = 1024;             // longest reply or header line kept
constexpr int POP3_PIPELINE_WINDOW = 64;    // TOP commands in flight when the server pipelines
constexpr int POP3_STATUS_PERIOD_MS = 100;  // "Reading Message Header" at most this often
// A header that goes on past these is not a header: the scan stops there
// rather than read a server's endless answer for ever.
constexpr int POP3_HEADER_MAX_LINES = 5000;
constexpr int POP3_HEADER_MAX_BYTES = 256 * 1024;

struct Pop3Session {
  UiWindow dialog;  // status text and To list
  MailConn conn;
  bool pipelining;           // CAPA announced PIPELINING
  long long next_status_ms;  // when the progress status may be shown again
  int count;                 // messages in the box
  int security;              // a MailSecurity
  const char* server_name;   // the name the server's certificate must carry
  const char* pin;           // a pinned certificate fingerprint, or null / ""
};

// The whole scan on the dialog's record: the number of announcements found;
// -1 when the connection or the login failed; -1 - n when it broke off after
// n announcements had been listed. The connection is closed afterwards.
int pop3_scan(UiWindow dialog, CallRecord* record, const char* password);

// Secures the connection as the session asks (TLS first, or STLS after the
// greeting), reads the greeting and logs in as `user` (PASS only with a
// password): true when in. With STLS asked for and refused, USER and PASS
// are never sent.
bool pop3_login(Pop3Session* session, const char* user, const char* password);

// Sends a command line and checks its one-line reply: true when "+OK".
bool pop3_command(Pop3Session* session, const char* line, char* reply, int capacity);

// Shows the reply in the status text; one that does not begin with "+OK"
// closes the connection and counts as failure.
bool pop3_reply_check(Pop3Session* session, const char* reply);

// Reads one message header (sending "TOP i 0" first unless already sent)
// and leaves the announcement, or "", in the entry (POP3_ENTRY_MAX + 1
// bytes). True when the header was read to its end.
bool pop3_header_scan(Pop3Session* session, int number, char* entry, bool send_top);
