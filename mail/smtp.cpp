/*
 * Carries one mail over a connected socket up to the server's final answer. smtp_dialogue opens
 * the session (greeting, EHLO, TLS, login), sends the envelope, then header and body, and turns
 * the first step that fails into a SmtpResult. smtp_command sends one line and takes in the whole
 * answer before it returns. The session's reply field holds just the latest answer, so an ending
 * that reads a reply to QUIT saves the earlier one first. A socket value of -1 means the
 * connection is closed, and smtp_session_init must have run before any of this.
 */
#include "mail/smtp.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "calls/mail_port.h"
#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "log/log.h"
#include "mail/mail_text.h"
#include "mail/smtp_auth.h"
#include "platform/crypto.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int SIGN_EMAIL = 4;
constexpr int SMTP_ENDING_TIMEOUT = 5;  // seconds for the replies to RSET and QUIT
constexpr int ADDRESS_SIZE = 256;
constexpr int HOST_NAME_SIZE = 256;

// Lines and the end-of-data dot all leave through here, so the trace is written in one place. With
// `shown` given, the log gets that text and not the bytes sent.
bool send_raw(SmtpSession* session, const char* text, int length, const char* shown = nullptr) {
  const bool sent = mail_conn_send(&session->conn, text, length);
  if (sent && session->conn.trace_smtp) {
    if (shown)
      log_write(0, "SMTP SEND: %s\r\n", shown);
    else
      log_write(0, "SMTP SEND: %.*s", length, text);
  }
  return sent;
}

// Reads one reply whole, however it is split across reads.
int read_reply(SmtpSession* session) {
  MailConn* conn = &session->conn;
  SmtpReply* reply = &session->reply;
  smtp_reply_start(reply);
  conn->stalled = false;
  // One deadline covers the whole reply: a server that trickles single bytes does not win a fresh
  // time-out with each read.
  const long long deadline = mail_deadline(conn->timeout_seconds);
  for (;;) {
    int available = 0;
    const char* data = net_reader_buffered(&conn->reader, &available);
    // The parser stops at the end of the reply, and only what it took is consumed; bytes behind it
    // stay in the reader.
    net_reader_consume(&conn->reader, static_cast<int>(smtp_reply_feed(reply, data, static_cast<size_t>(available))));
    if (reply->done) {
      if (!reply->bad) return reply->code_class;
      // The reply was cut off before its last line, so its remaining lines would be taken for the
      // answer to the next command. Closing the connection rules that out.
      net_close(conn->sock);
      return SMTP_CLASS_FAILED;
    }
    const int got = mail_conn_fill(conn, mail_seconds_left(deadline));
    if (got <= 0) {
      // A stalled server gets no more commands: hang up now.
      net_close(conn->sock);
      return SMTP_CLASS_FAILED;
    }
  }
}

void send_only(SmtpSession* session, const char* line) { smtp_send_line(session, line); }

// The polite endings wait only briefly: what the user must know is known.
void shorten_wait(SmtpSession* session) {
  // Only ever shortens: 60 seconds become 5, a setting of 3 stays 3.
  if (session->conn.timeout_seconds > SMTP_ENDING_TIMEOUT) session->conn.timeout_seconds = SMTP_ENDING_TIMEOUT;
}

// Ends politely: RSET where a transaction was started, then QUIT. The
// refusal (or stall) stays what the session reports.
int refused(SmtpSession* session, int result, bool started) {
  // On a closed or stalled connection a farewell would only add another wait, so the result goes
  // straight back.
  if (*session->conn.sock != -1 && !session->conn.stalled) {
    // smtp_command overwrites session->reply, and the caller needs the server's refusal, not its
    // answer to QUIT.
    const SmtpReply kept = session->reply;
    const int timeout = session->conn.timeout_seconds;
    shorten_wait(session);
    if (started) smtp_command(session, "RSET");
    // Reading the answer to RSET may have closed the connection, so the socket is tested again.
    if (*session->conn.sock != -1) smtp_command(session, "QUIT");
    session->reply = kept;
    // It was false on entry; a time-out during the farewell must not make the refusal look like a
    // stall.
    session->conn.stalled = false;
    session->conn.timeout_seconds = timeout;
  }
  return result;
}

// Windows host names are mostly one label; the name the address is known
// by may be the dotted one a server wants.
bool helo_name(SmtpSession* session, char* out, size_t capacity) {
  char name[HOST_NAME_SIZE];
  if (sock_hostname(name, sizeof name) != 0) return false;
  char known[HOST_NAME_SIZE] = "";
  uint32_t address = 0;
  // A one-label name such as "desk" is resolved to an address and back, and is replaced only if
  // that yields a dotted name. A failed lookup is no error: the short name is kept.
  if (!mail_dotted_domain(name) && sock_resolve(name, &address) == 0 &&
      sock_reverse(address, known, sizeof known) == 0 && mail_dotted_domain(known)) {
    snprintf(name, sizeof name, "%s", known);
  }
  mail_helo_name(name, sock_own_address(*session->conn.sock), out, capacity);
  return true;
}

bool greet(SmtpSession* session, const char* name) {
  // Cleared before asking, so offers from an EHLO sent before TLS cannot survive. After a fall
  // back to HELO they stay false: an upgrade then ends in SMTP_NO_STARTTLS, a login over TLS in
  // SMTP_NO_AUTH.
  session->starttls = session->auth_plain = session->auth_login = false;
  std::string line = std::string("EHLO ") + name;
  const int answer = smtp_command(session, line.c_str());
  if (answer == 2) {
    session->starttls = session->reply.starttls;
    session->auth_plain = session->reply.auth_plain;
    session->auth_login = session->reply.auth_login;
    return true;
  }
  // A server that answered EHLO with an error may still accept HELO; one whose connection was
  // closed is not asked again.
  if (*session->conn.sock == -1) return false;
  line = std::string("HELO ") + name;
  return smtp_command(session, line.c_str()) == 2;
}

bool secure(SmtpSession* session, const SmtpMail* mail) {
  MailConn* conn = &session->conn;
  if (!mail_conn_secure(conn, mail->server_name, mail->pin, session->why, sizeof session->why)) return false;
  if (conn->trace_smtp) log_write(0, "SMTP TLS: %s %s\r\n", conn->tls_info.protocol, conn->tls_info.cipher);
  char status[64];
  snprintf(status, sizeof status, "connected securely (%s)\nsending mail...", conn->tls_info.protocol);
  place_status(session->dialog, status);
  return true;
}

// STARTTLS (RFC 3207), then EHLO again: what the server offered in the
// clear counts for nothing.
int upgrade(SmtpSession* session, const SmtpMail* mail, const char* helo) {
  if (!session->starttls) return refused(session, SMTP_NO_STARTTLS, false);
  if (smtp_command(session, "STARTTLS") != 2) return refused(session, SMTP_NO_STARTTLS, false);
  // No QUIT follows here, unlike the other failures; the reason is left in session->why.
  if (!secure(session, mail)) return SMTP_TLS_FAILED;
  if (!greet(session, helo)) return refused(session, SMTP_HELO_REFUSED, false);
  return SMTP_SENT;
}

// Greeting, EHLO, the upgrade and the login: SMTP_SENT when the envelope may follow.
int open_session(SmtpSession* session, const SmtpMail* mail, char* helo, size_t helo_capacity) {
  // With TLS from the start the greeting itself arrives encrypted, so the handshake must come
  // before the first read.
  if (mail->security == MAIL_SECURE_TLS && !secure(session, mail)) return SMTP_TLS_FAILED;
  // A null line sends nothing and just reads, since the server speaks first.
  if (smtp_command(session, nullptr) != 2) return refused(session, SMTP_NO_GREETING, false);
  if (!helo_name(session, helo, helo_capacity)) return refused(session, SMTP_NO_HOST_NAME, false);
  if (!greet(session, helo)) return refused(session, SMTP_HELO_REFUSED, false);
  if (mail->security == MAIL_SECURE_UPGRADE) {
    const int upgraded = upgrade(session, mail, helo);
    if (upgraded != SMTP_SENT) return upgraded;
  }
  // Without a user name there is no login, and the envelope follows at once.
  if (!mail->user || !mail->user[0]) return SMTP_SENT;
  const int login = smtp_login(session, mail->user, mail->password);
  return login == SMTP_SENT ? SMTP_SENT : refused(session, login, false);
}

std::vector<std::string> header_lines(const SmtpMail* mail, const std::string& subject, bool encoded,
                                      const char* helo) {
  std::vector<std::string> lines;
  const char* sender = mail->sender ? mail->sender : "";
  const std::string shown_sender = mail_address_header(sender);
  lines.push_back("From: " + shown_sender);
  lines.push_back("To: " + mail_address_header(mail->recipient));
  lines.push_back("Reply-To: " + shown_sender);
  for (const std::string& line : mail_subject_header(subject)) lines.push_back(line);
  const time_t now = sys_now();
  const std::string date = mail_date_header(now, mail_utc_offset_minutes(now));
  if (!date.empty()) lines.push_back(date);
  char bare[ADDRESS_SIZE];
  mail_bare_address(sender, bare, sizeof bare);
  // A HELO name in brackets is an address literal, not a domain name, so none is passed on for the
  // Message-ID.
  const char* domain = helo[0] == '[' ? nullptr : helo;
  lines.push_back(mail_message_id(bare, domain, now));
  lines.push_back(std::string("X-Mailer: Vesk ") + VESK_VERSION);
  if (mail->extra && mail->extra[0]) lines.push_back(mail->extra);
  if (encoded) {
    lines.push_back("MIME-Version: 1.0");
    lines.push_back("Content-Type: text/plain; charset=windows-1252");
    lines.push_back("Content-Transfer-Encoding: quoted-printable");
  }
  // The empty line ends the header. An empty string pushed earlier would turn the remaining header
  // lines into body text, which is why an empty date or extra line is left out.
  lines.push_back("");
  return lines;
}

// Header and body after DATA; false when a line could not be sent.
bool send_text(SmtpSession* session, const SmtpMail* mail, const char* helo) {
  // Taken before the signature is appended: a mail without a subject or text would otherwise be
  // titled with the signature's first line.
  const std::string subject = mail_subject_of(mail->subject, mail->body);
  // The signature goes into the caller's own buffer, before the split, so it is sent with the text
  // and counts in the choice of encoding.
  if ((SignOpts & SIGN_EMAIL) && mail->body) signature_append(mail->body, mail->body_capacity);
  const std::vector<std::string> lines = mail_split_lines(mail->body);
  // Decided once for the whole mail, because the header has to announce the encoding before the
  // first body line goes out.
  const bool encoded = mail_needs_encoding(subject, lines);
  for (const std::string& line : header_lines(mail, subject, encoded, helo))
    if (!smtp_send_line(session, line.c_str())) return false;
  for (const std::string& line : lines) {
    if (!encoded) {
      if (!smtp_send_line(session, line.c_str())) return false;
      continue;
    }
    // One line may become several pieces. Dots are doubled in smtp_send_line, after the encoding,
    // so a piece that begins with a dot is covered too.
    for (const std::string& piece : mail_quoted_printable(line))
      if (!smtp_send_line(session, piece.c_str())) return false;
  }
  return true;
}

}  // namespace

void smtp_session_init(SmtpSession* session, int32_t* sock, int timeout_seconds, int pump, bool trace) {
  mail_conn_init(&session->conn, sock, timeout_seconds, pump);
  session->dialog = nullptr;
  session->starttls = session->auth_plain = session->auth_login = false;
  session->why[0] = '\0';
  session->conn.trace_smtp = trace;
  smtp_reply_start(&session->reply);
}

bool smtp_send_line(SmtpSession* session, const char* line) {
  if (!line) return true;
  std::string wire;
  // A body line "." would end the mail early, so it travels as ".." and ".a" as "..a"; the
  // receiving server removes the extra dot.
  if (line[0] == '.') wire += '.';
  wire += line;
  wire += "\r\n";
  return send_raw(session, wire.data(), static_cast<int>(wire.size()));
}

int smtp_command(SmtpSession* session, const char* line) {
  if (line && !smtp_send_line(session, line)) return SMTP_CLASS_FAILED;
  return read_reply(session);
}

int smtp_secret_command(SmtpSession* session, const char* line, const char* shown) {
  std::string wire = std::string(line) + "\r\n";
  const bool sent = send_raw(session, wire.data(), static_cast<int>(wire.size()), shown);
  // Wiped before the reply is awaited and whether or not the send worked, so the secret does not
  // linger in this buffer.
  crypto_wipe(&wire[0], wire.size());
  if (!sent) return SMTP_CLASS_FAILED;
  return read_reply(session);
}

int smtp_dialogue(SmtpSession* session, const SmtpMail* mail) {
  char helo[HOST_NAME_SIZE + 4];
  const int opened = open_session(session, mail, helo, sizeof helo);
  if (opened != SMTP_SENT) return opened;

  char from[ADDRESS_SIZE];
  char to[ADDRESS_SIZE];
  // A null sender is a bounce's: never ours.
  if (!mail_bare_address(mail->sender, from, sizeof from)) return refused(session, SMTP_FROM_REFUSED, false);
  mail_bare_address(mail->recipient, to, sizeof to);
  std::string line = std::string("MAIL FROM:<") + from + ">";
  // From MAIL FROM on a transaction may be open, so refusals pass true and send RSET before QUIT.
  if (smtp_command(session, line.c_str()) != 2) return refused(session, SMTP_FROM_REFUSED, true);
  line = std::string("RCPT TO:<") + to + ">";
  if (smtp_command(session, line.c_str()) != 2) return refused(session, SMTP_RCPT_REFUSED, true);
  if (smtp_command(session, "DATA") != 3) {
    // Both go out without their replies being read, so session->reply still holds the answer to
    // DATA.
    send_only(session, "RSET");
    send_only(session, "QUIT");
    return SMTP_DATA_REFUSED;
  }
  // No RSET or QUIT after a failure in here: the server is reading mail text and would take them
  // for part of it.
  if (!send_text(session, mail, helo)) return SMTP_SEND_FAILED;
  // Sent raw, since smtp_send_line would double the dot and the mail would never end.
  if (!send_raw(session, ".\r\n", 3)) return SMTP_SEND_FAILED;
  if (read_reply(session) != 2) return SMTP_END_REFUSED;
  // Accepted is sent: a missing QUIT reply or a dropped line changes nothing.
  const SmtpReply accepted = session->reply;
  shorten_wait(session);
  if (*session->conn.sock != -1) smtp_command(session, "QUIT");
  session->reply = accepted;
  session->conn.stalled = false;
  return SMTP_SENT;
}

// SMTP_SENT has no case of its own and gets the default text, so ask only after a failure.
const char* smtp_status_text(int result) {
  switch (result) {
    case SMTP_NO_GREETING:
      return "Email Server did not send greeting.";
    case SMTP_NO_HOST_NAME:
      return "Could not find local machine name.";
    case SMTP_HELO_REFUSED:
      return "Email Server did not recognize local machine.";
    case SMTP_FROM_REFUSED:
      return "Email Server rejected start of mail.";
    case SMTP_RCPT_REFUSED:
      return "Email Server rejected mail To specified recipient.";
    case SMTP_DATA_REFUSED:
      return "Email Server rejected start of mail text.";
    case SMTP_SEND_FAILED:
      return "Failed while sending text to Email Server.";
    case SMTP_END_REFUSED:
      return "Email Server did not recognize end-of-mail.";
    case SMTP_QUIT_REFUSED:
      return "Email Server did not recognize end-of-session.";
    case SMTP_NO_STARTTLS:
      return "Email Server does not offer STARTTLS:\nthe mail was not sent, no password went out.";
    case SMTP_TLS_FAILED:
      return "No secure connection to the Email Server:";
    case SMTP_NO_AUTH:
      return "Email Server offers no login Vesk knows\n(AUTH PLAIN or LOGIN).";
    case SMTP_AUTH_REFUSED:
      return "Email Server refused the login.";
    case SMTP_CLEAR_PASSWORD:
      return "Mail not sent: the SMTP password goes only\nover a secure connection. Choose STARTTLS\nor TLS for "
             "sending on Setup's Email page.";
    default:
      return "Sending failed (unknown reason)";
  }
}
