// The two mail actions of the open-connection dialog.
#include "mail/mail_send.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calls/mail_port.h"
#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "mail/mail_account.h"
#include "mail/mail_debug.h"
#include "mail/mail_text.h"
#include "mail/smtp.h"
#include "platform/sock.h"

namespace {

constexpr int ICON_SUCCESS = 110;
constexpr int SHOW_EMAIL = 0x20;
constexpr int STATUS_SIZE = 1400;
constexpr int HOST_NAME_SIZE = 256;
constexpr int ADDRESS_SIZE = 256;

const char* recipient_of(const CallRecord* record) {
  const char* plus = strchr(record->call, '+');
  return plus ? plus + 1 : nullptr;
}

// An empty or null second part leaves out the line break too, so the status does not end in a
// blank line.
void status_line(UiWindow dialog, const char* first, const char* second) {
  char text[STATUS_SIZE];
  if (second && second[0]) {
    snprintf(text, sizeof text, "%s\n%s", first, second);
  } else {
    snprintf(text, sizeof text, "%s", first);
  }
  place_status(dialog, text);
}

// Nothing a user or a MailBox entry types may add a header or a recipient.
bool mail_inputs_acceptable(UiWindow dialog, const char* recipient, const char* sender, const char* subject) {
  // The subject may be null, as it is for an ordinary message; mail_has_line_break takes null as
  // having no break.
  if (mail_has_line_break(recipient) || mail_has_line_break(sender) || mail_has_line_break(subject)) {
    place_status(dialog, "Mail not sent:\na mail address or the subject\nholds a line break.");
    return false;
  }
  if (!mail_single_recipient(recipient)) {
    status_line(dialog, "Mail not sent:\nnot one mail address", recipient);
    return false;
  }
  return true;
}

// Runs after the connection has been ended, on what the session still holds. A stall comes first,
// because the time limit then explains more than the last reply, and SMTP_SEND_FAILED tells
// whether sending or waiting for an answer ran out of time. A send failure without a stall leaves
// the detail empty, and status_line then shows the result's text alone.
void show_failure(UiWindow dialog, int result, const SmtpSession& session) {
  char detail[STATUS_SIZE];
  detail[0] = '\0';
  if (session.conn.stalled && result == SMTP_SEND_FAILED) {
    snprintf(detail, sizeof detail, "The Email Server took no more text\nwithin %d seconds.",
             session.conn.timeout_seconds);
  } else if (session.conn.stalled) {
    snprintf(detail, sizeof detail, "The Email Server sent no answer\nwithin %d seconds.",
             session.conn.timeout_seconds);
  } else if (result == SMTP_TLS_FAILED) {
    snprintf(detail, sizeof detail, "%s", session.why);
  } else if (result == SMTP_NO_AUTH || (result == SMTP_NO_STARTTLS && session.reply.code_class == 2)) {
    // The last line of an EHLO that offered nothing useful would only confuse.
    detail[0] = '\0';
  } else if (result != SMTP_SEND_FAILED) {
    snprintf(detail, sizeof detail, "%s", session.reply.last);
  }
  status_line(dialog, smtp_status_text(result), detail);
}

// Recent targets, the success box, and the end of the dialog.
int mail_sent(UiWindow dialog, CallRecord* record, const char* caption) {
  // Reached only after smtp_send returned 0. An automatic call (CF_AUTOMATIC) gets no success box,
  // which would otherwise wait for somebody to dismiss it; the target is remembered and the dialog
  // ended either way.
  recent_calls_add(record->call);
  if (ClientShowOK && !(record->opts & CF_AUTOMATIC)) {
    const char* recipient = recipient_of(record);
    alert_box(TEMPLATE_REPORT, dialog, ICON_SUCCESS, caption, recipient ? recipient : "");
  }
  place_end(dialog, PLACE_END_CANCEL);
  return 0;
}

}  // namespace

void mail_announcement_line(uint32_t address, uint16_t port, const char* email_addr, bool show_email, char* out,
                            size_t capacity) {
  char dotted[32];
  sock_dotted(address, dotted, sizeof dotted);
  char where[48];
  if (port != VESK_DEFAULT_PORT) {
    snprintf(where, sizeof where, "%s:%u", dotted, static_cast<unsigned>(port));
  } else {
    snprintf(where, sizeof where, "%s", dotted);
  }
  if (show_email && email_addr && email_addr[0]) {
    snprintf(out, capacity, "X-Vesk: %s+%s", where, email_addr);
  } else {
    snprintf(out, capacity, "X-Vesk: %s", where);
  }
}

// Whatever can be refused without the server is refused before net_connect_call, so those -1
// returns leave no socket to close. Once connected, control runs through to the single
// mail_conn_end and net_close below, whatever the dialogue's result.
int smtp_send(UiWindow dialog, CallRecord* record, const char* subject, const char* extra) {
  const char* recipient = recipient_of(record);
  const MailAccount account(MAIL_SMTP);
  const std::string& server = account.server;
  const std::string& sender = account.sender;
  if (!net_server_address(server.c_str(), smtp_default_port(account.security), record->host, sizeof record->host,
                          &record->port)) {
    status_line(dialog, "Email Server name not usable:", server.c_str());
    return -1;
  }
  if (!recipient || !recipient[0]) {
    place_status(dialog, "missing mail address");
    return -1;
  }
  if (!mail_inputs_acceptable(dialog, recipient, sender.c_str(), subject)) return -1;
  char bare[ADDRESS_SIZE];
  // Here the bare address serves as a test only: the mail is given the sender as typed, display
  // name included.
  if (!mail_bare_address(sender.c_str(), bare, sizeof bare)) {
    place_status(dialog, "Mail not sent:\nyour email address is missing.\nPlease enter it on Setup's Email page.");
    return -1;
  }
  // A user name means a login, and without TLS its password would cross the network readable, so
  // this stops before connecting.
  if (!account.user.empty() && account.security == MAIL_SECURE_NONE) {
    place_status(dialog, smtp_status_text(SMTP_CLEAR_PASSWORD));
    return -1;
  }
  place_status(dialog, "connecting...");
  if (!net_connect_call(record)) {
    place_status(dialog, net_error_text(record->serr));
    return -1;
  }
  // One session per thread, kept between calls. It still holds the previous mail's state on entry,
  // so the initialisation and the dialog must be set before smtp_dialogue runs.
  static thread_local SmtpSession session;
  smtp_session_init(&session, &record->sock, ServerTimeout, 1, mail_debug.load());
  session.dialog = dialog;
  place_status(dialog, "sending mail...");
  // The c_str() pointers lead into account's strings, so account has to live, unchanged, until
  // smtp_dialogue has returned.
  const SmtpMail mail{recipient,
                      sender.c_str(),
                      subject,
                      extra,
                      record->mesg,
                      CALL_MESG_SIZE,
                      account.security,
                      record->host,
                      account.pin.c_str(),
                      account.user.c_str(),
                      account.password.c_str()};
  const int result = smtp_dialogue(&session, &mail);
  // TLS is ended while its socket is still open; mail_conn_end leaves the socket to the next line.
  // The stalled and cancelled flags are read after both.
  mail_conn_end(&session.conn);
  net_close(&record->sock);
  if (result == SMTP_SENT) return 0;
  // A CANCEL has said so already.
  if (!session.conn.cancelled) show_failure(dialog, result, session);
  return 1;
}

int mail_message(UiWindow dialog, CallRecord* record) { return mail_send(dialog, record, false); }

int mail_announcement(UiWindow dialog, CallRecord* record) { return mail_send(dialog, record, true); }

// Both failure values of smtp_send, 1 and -1, become 1 here; 0 comes only from mail_sent. An
// announcement differs from a message in its fixed subject and in the X-Vesk line handed over as
// the extra header.
int mail_send(UiWindow dialog, CallRecord* record, bool announcement) {
  if (!announcement) {
    if (smtp_send(dialog, record, nullptr, nullptr) != 0) return 1;
    return mail_sent(dialog, record, "Message MAILED OK");
  }
  char name[HOST_NAME_SIZE];
  uint32_t address = 0;
  // The address announced is the one this machine's own host name resolves to. It is found before
  // connecting, so a failure here sends nothing.
  if (sock_hostname(name, sizeof name) != 0 || sock_resolve(name, &address) != 0) return 1;
  char line[CALL_TEXT_SIZE + 64];
  mail_announcement_line(address, listen_port, settings_text(EmailAddr).c_str(), (MailOpts & SHOW_EMAIL) != 0, line,
                         sizeof line);
  if (smtp_send(dialog, record, "Vesk Address Announcement", line) != 0) return 1;
  return mail_sent(dialog, record, "Address MAILED OK");
}
