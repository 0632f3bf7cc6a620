// A mail server connection read through a buffer: SMTP replies and POP3
// lines come in whole reads, never a byte at a time, and every line has a
// time limit, so a stalled server costs a clear status, never a frozen
// dialog.
#pragma once
#include <cstdint>

#include "calls/net_reader.h"
#include "platform/tls.h"

constexpr int MAIL_DEFAULT_TIMEOUT = 120;  // seconds, when ServerTimeout is not positive

// How the connection to a mail server is secured.
enum MailSecurity {
  MAIL_SECURE_NONE = 0,     // in the clear, as always
  MAIL_SECURE_UPGRADE = 1,  // STARTTLS (SMTP) or STLS (POP3) after the greeting
  MAIL_SECURE_TLS = 2,      // TLS from the start (ports 465 and 995)
};

struct MailConn {
  int32_t* sock;        // the call's socket; closed (-1) by any failure
  int timeout_seconds;  // for every line or reply
  int pump;             // keep the calling thread's windows alive while waiting
  bool trace_smtp;      // write each read to the Log window as "SMTP RECV"
  bool stalled;         // the last read ran out of time
  bool cancelled;       // the socket was closed under the read (the dialog's CANCEL)
  NetReader reader;     // what the server sent and nobody has read yet (decrypted, over TLS)
  TlsSession* tls;      // the TLS session once the connection is secured, else null
  TlsInfo tls_info;     // what its handshake agreed
};

// Why a connection could not be secured, in plain words for the status.
constexpr int MAIL_TLS_WHY = 512;

void mail_conn_init(MailConn* conn, int32_t* sock, int timeout_seconds, int pump);

// Reads what the server has sent into the buffer, waiting at most `seconds`:
// the byte count, 0 when the time ran out (stalled is set), -1 when the
// connection failed or was closed.
int mail_conn_fill(MailConn* conn, int seconds);

// One line with its line end (LF; cut to capacity - 1 bytes, the rest of an
// overlong line skipped), NUL-terminated. The length; 0 when no line came
// within the time limit (stalled is set); -1 when the connection ended before
// anything of a line arrived.
int mail_conn_line(MailConn* conn, char* out, int capacity);

// Seconds left until a deadline taken with mail_deadline (at least 1 while
// any time is left), or 0 when it has passed.
long long mail_deadline(int seconds);
int mail_seconds_left(long long deadline);

// Sends every byte; false when the connection failed (it is then closed).
bool mail_conn_send(MailConn* conn, const char* data, int length);

// Secures the connection with TLS (from the start, or after STARTTLS/STLS),
// checking the certificate for `server_name`, or the pinned one. Nothing the
// server sent before may still be waiting: a server that answers ahead of the
// handshake could slip plain text in front of what TLS protects. False, with
// the connection closed and `why` saying why, when it could not be secured.
bool mail_conn_secure(MailConn* conn, const char* server_name, const char* pin, char* why, int why_capacity);

// Ends the TLS session, if any (the socket is the caller's to close).
void mail_conn_end(MailConn* conn);
