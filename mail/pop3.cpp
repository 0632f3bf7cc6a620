/*
 * Logs in to a POP3 mailbox, reads the header of each message in turn and puts the announcements
 * found there into the dialog's To list. pop3_scan connects and sets up the session, which carries
 * the connection, the dialog and the progress through the steps below it: login, capabilities,
 * message count, headers. POP3 answers in the order of the commands, so each reply must be read
 * completely before the next is looked for. A step that fails sees to the status and the closed
 * connection itself, and its callers only pass the failure up; after a cancel no new status is
 * written.
 */
#include "mail/pop3.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "mail/mail_account.h"
#include "mail/mail_send.h"
#include "mail/mail_text.h"
#include "mail/mailbox_port.h"
#include "mail/pop3_header.h"
#include "platform/crypto.h"
#include "platform/sock.h"

namespace {

constexpr int STATUS_SIZE = 1400;

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments from the third on against the format in the second.
void statusf(Pop3Session* session, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void statusf(Pop3Session* session, const char* fmt, ...) {
  char text[STATUS_SIZE];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  place_status(session->dialog, text);
}

// A stalled server is given up: a clear status, the connection closed.
void report_stall(Pop3Session* session, const char* during) {
  net_close(session->conn.sock);
  statusf(session, "The POP3 server stalled:\nno answer within %d seconds%s%s", session->conn.timeout_seconds,
          during[0] ? "\n" : "", during);
}

// One line from the server: its length, or 0 when none came (the stall or
// the lost connection has been reported and the connection is closed).
int read_line(Pop3Session* session, char* line, int capacity, const char* during) {
  // A blank line from the server still has its line end and so a length of at least 1; callers can
  // therefore take 0 as failure without further checks.
  const int got = mail_conn_line(&session->conn, line, capacity);
  if (got > 0) return got;
  if (got == 0 && session->conn.stalled) {
    report_stall(session, during);
  } else if (!session->conn.cancelled) {
    net_close(session->conn.sock);
    statusf(session, "The POP3 server closed the connection.%s%s", during[0] ? "\n" : "", during);
  }
  line[0] = '\0';
  return 0;
}

// The text must bring its own CR LF; none is added.
bool send_text(Pop3Session* session, const char* text) {
  if (mail_conn_send(&session->conn, text, static_cast<int>(strlen(text)))) return true;
  if (!session->conn.cancelled) place_status(session->dialog, "send() failed\n");
  net_close(session->conn.sock);
  return false;
}

// The whole line has to match, so a header line that merely begins with a dot does not end the
// reply.
bool terminator(const char* line) { return strcmp(line, ".\r\n") == 0 || strcmp(line, ".\n") == 0; }

// CAPA (RFC 2449): only PIPELINING matters here. A server without CAPA
// answers -ERR, which is no failure: TOP then goes one at a time.
bool read_capabilities(Pop3Session* session) {
  session->pipelining = false;
  char line[POP3_LINE + 1];
  if (!send_text(session, "CAPA\r\n")) return false;
  if (!read_line(session, line, sizeof line, "")) return false;
  if (strncmp(line, "+OK", 3) != 0) return true;
  for (;;) {
    if (!read_line(session, line, sizeof line, "")) return false;
    if (terminator(line)) return true;
    // The word has ten letters, so index 10 holds what follows it; a longer keyword with the same
    // beginning does not count. Reading goes on to the terminator even after a match, or the
    // remaining lines would be taken for the answer to STAT.
    if (text_starts_nocase(line, "PIPELINING") && (line[10] == '\r' || line[10] == '\n' || line[10] == ' ')) {
      session->pipelining = true;
    }
  }
}

std::string top_command(int number) {
  char line[32];
  snprintf(line, sizeof line, "TOP %d 0\r\n", number);
  return line;
}

// Keeps up to the window of TOP commands in flight: sends the ones from
// *next on, in one write.
bool send_tops(Pop3Session* session, int current, int count, int* next) {
  const int window = session->pipelining ? POP3_PIPELINE_WINDOW : 1;
  if (*next > count || *next >= current + window / 2 + 1) return true;
  std::string batch;
  while (*next <= count && *next < current + window) batch += top_command((*next)++);
  return send_text(session, batch.c_str());
}

void show_step(Pop3Session* session, int number) {
  statusf(session, "Reading Message Header %d/%d", number, session->count);
}

// A header past the bounds ends the scan; what it says names the message.
bool header_too_long(Pop3Session* session, int number, int lines, int bytes) {
  // Exactly the maximum still passes. The connection is given up because the rest of the header
  // would stand in front of any later reply.
  if (lines <= POP3_HEADER_MAX_LINES && bytes <= POP3_HEADER_MAX_BYTES) return false;
  net_close(session->conn.sock);
  statusf(session, "Reading Message Header %d/%d\nThe header does not end:\nmore than %d lines or %d bytes.", number,
          session->count, POP3_HEADER_MAX_LINES, POP3_HEADER_MAX_BYTES);
  return true;
}

// Every header in turn; -1 - found on failure, else found.
int header_loop(Pop3Session* session, int count) {
  int found = 0;
  int next = 1;
  char entry[POP3_ENTRY_MAX + 1];
  for (int i = 1; i <= count; ++i) {
    if (!send_tops(session, i, count, &next)) return -1 - found;
    // The step as it goes, as often as anybody can read it: a status per
    // header would cost more than the header itself.
    const long long now = mail_deadline(0);
    if (i == 1 || i == count || now >= session->next_status_ms) {
      show_step(session, i);
      session->next_status_ms = now + POP3_STATUS_PERIOD_MS;
    }
    // The last argument is false because send_tops has already sent this message's TOP; sending it
    // again would put the replies out of step with the message numbers.
    if (!pop3_header_scan(session, i, entry, false)) {
      net_close(session->conn.sock);
      return -1 - found;
    }
    if (entry[0]) {
      mailbox_list_add(session->dialog, entry);
      ++found;
    }
  }
  return found;
}

int header_scan(Pop3Session* session) {
  char reply[POP3_LINE + 1];
  if (!pop3_command(session, "STAT\r\n", reply, sizeof reply)) return -1;
  int count = 0;
  // Only the count is stored, so success is exactly 1: "+OK 3 1200" gives 3. An empty mailbox
  // gives 0, and header_loop then sends nothing.
  if (sscanf(reply, "%*s %d %*d%*s", &count) != 1) {
    place_status(session->dialog, "Can not read message count");
    net_close(session->conn.sock);
    return -1;
  }
  statusf(session, "%d messages", count);
  session->count = count;
  const int found = header_loop(session, count);
  if (found < 0) return found;
  // The result is not used: the headers have been read by now, and a failed goodbye does not
  // change what was found.
  pop3_command(session, "QUIT\r\n", reply, sizeof reply);
  return found;
}

int login_and_scan(Pop3Session* session, const char* user, const char* password) {
  if (!pop3_login(session, user, password)) return -1;
  place_status(session->dialog, "checking mail...");
  if (!read_capabilities(session)) return -1;
  return header_scan(session);
}

}  // namespace

// Shows the reply as the status, without its line end, whether good or bad. Anything that does not
// begin with "+OK" closes the connection.
bool pop3_reply_check(Pop3Session* session, const char* reply) {
  std::string shown(reply);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  place_status(session->dialog, shown.c_str());
  if (strncmp(reply, "-ERR", 4) == 0 || strncmp(reply, "+OK", 3) != 0) {
    net_close(session->conn.sock);
    return false;
  }
  return true;
}

// For commands answered by a single line. On success the reply stays in the caller's buffer, where
// header_scan reads the count from it; when sending fails the buffer holds an empty string.
bool pop3_command(Pop3Session* session, const char* line, char* reply, int capacity) {
  reply[0] = '\0';
  if (!send_text(session, line)) return false;
  if (!read_line(session, reply, capacity, "")) return false;
  return pop3_reply_check(session, reply);
}

namespace {

// No net_close is needed on failure, since mail_conn_secure has closed the connection by then.
bool secure(Pop3Session* session) {
  char why[MAIL_TLS_WHY];
  if (!mail_conn_secure(&session->conn, session->server_name, session->pin, why, sizeof why)) {
    if (!session->conn.cancelled) statusf(session, "No secure connection to the POP3 server:\n%s", why);
    return false;
  }
  statusf(session, "connected securely (%s)\nLogging in...", session->conn.tls_info.protocol);
  return true;
}

// STLS (RFC 2595): a server that does not take it gets no password.
bool upgrade(Pop3Session* session) {
  // Does not go through pop3_command, whose check would show only the server's bare reply; the
  // user is to learn here that the password was held back.
  char reply[POP3_LINE + 1];
  if (!send_text(session, "STLS\r\n") || !read_line(session, reply, sizeof reply, "")) return false;
  if (strncmp(reply, "+OK", 3) != 0) {
    net_close(session->conn.sock);
    std::string shown(reply);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    statusf(session, "The POP3 server does not offer STLS:\nthe password was not sent.\n%s", shown.c_str());
    return false;
  }
  return secure(session);
}

}  // namespace

// The order follows the protocol: with TLS from the start even the greeting comes encrypted, so
// the handshake precedes the first read, while STLS can be asked for only after the greeting. USER
// and PASS come after either. An empty password skips PASS and counts as success once USER is
// accepted.
bool pop3_login(Pop3Session* session, const char* user, const char* password) {
  char reply[POP3_LINE + 1];
  if (session->security == MAIL_SECURE_TLS && !secure(session)) return false;
  if (!read_line(session, reply, sizeof reply, "") || !pop3_reply_check(session, reply)) return false;
  if (session->security == MAIL_SECURE_UPGRADE && !upgrade(session)) return false;
  if (!pop3_command(session, (std::string("USER ") + user + "\r\n").c_str(), reply, sizeof reply)) return false;
  if (!password || !password[0]) return true;
  char line[POP3_LINE];
  snprintf(line, sizeof line, "PASS %s\r\n", password);
  // The result is kept so that the line can be wiped on both outcomes before returning.
  const bool accepted = pop3_command(session, line, reply, sizeof reply);
  // The password leaves no copy behind on the stack.
  crypto_wipe(line, sizeof line);
  return accepted;
}

// Reads one message's TOP reply to its end and leaves the announcement in entry, or an empty
// string when there is none. entry needs room for POP3_ENTRY_MAX + 1 characters. With send_top
// false the command must already be on its way, and earlier replies must have been read.
bool pop3_header_scan(Pop3Session* session, int number, char* entry, bool send_top) {
  entry[0] = '\0';
  char during[64];
  snprintf(during, sizeof during, "reading message header %d", number);
  if (send_top && !send_text(session, top_command(number).c_str())) return false;
  char line[POP3_LINE + 1];
  if (!read_line(session, line, sizeof line, during)) return false;
  // An accepted TOP is not worth a status of its own; a refused one is shown.
  if (strncmp(line, "+OK", 3) != 0 && !pop3_reply_check(session, line)) return false;
  Pop3HeaderScan scan;
  pop3_header_start(&scan);
  int lines = 0;
  int bytes = 0;
  for (;;) {
    const int length = read_line(session, line, sizeof line, during);
    if (!length) return false;
    if (terminator(line)) break;
    // Both counters are advanced inside the call, so the current line is counted before it is
    // judged; the terminator has left the loop by then and is not counted.
    if (header_too_long(session, number, ++lines, bytes += length)) return false;
    pop3_header_line(&scan, line);
  }
  snprintf(entry, POP3_ENTRY_MAX + 1, "%s", pop3_header_result(&scan));
  return true;
}

int pop3_scan(UiWindow dialog, CallRecord* record, const char* password) {
  const MailAccount account(MAIL_POP3);
  const std::string& server = account.server;
  const std::string& user = account.user;
  // A line break in either would end the USER or PASS line early, and the rest would reach the
  // server as a command of its own.
  if (mail_has_line_break(user.c_str()) || mail_has_line_break(password)) {
    place_status(dialog, "The POP3 user name or password\nholds a line break.");
    return -1;
  }
  place_status(dialog, "connecting...");
  if (!net_server_address(server.c_str(), pop3_default_port(account.security), record->host, sizeof record->host,
                          &record->port)) {
    place_status(dialog, "POP3 server name not usable");
    return -1;
  }
  if (!net_connect_call(record)) {
    place_status(dialog, net_error_text(record->serr));
    return -1;
  }
  // The session stays with the thread after the call, but pin and server_name point into account
  // and record, which may not. They are therefore set anew for each scan and are not to be used
  // after it.
  static thread_local Pop3Session session;
  session.dialog = dialog;
  session.pipelining = false;
  session.next_status_ms = 0;
  session.count = 0;
  session.security = account.security;
  session.server_name = record->host;
  session.pin = account.pin.c_str();
  mail_conn_init(&session.conn, &record->sock, ServerTimeout, 1);
  place_status(dialog, "Logging in...");
  const int found = login_and_scan(&session, user.c_str(), password);
  mail_conn_end(&session.conn);
  net_close(&record->sock);
  // Only a complete scan gets this closing status; after a failure the text already shown must
  // stay readable.
  if (found >= 0) statusf(&session, "Checked mail OK\n%d Address Announcements.", found);
  return found;
}
