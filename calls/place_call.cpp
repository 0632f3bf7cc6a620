// Placing a call from the open-connection dialog.
#include "calls/place_call.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "calls/call_lines.h"
#include "calls/early_text.h"
#include "calls/mail_port.h"
#include "calls/net.h"
#include "calls/net_reader.h"
#include "calls/place_port.h"
#include "calls/ringback.h"
#include "calls/sealed_call.h"
#include "calls/sealed_key_pool.h"
#include "calls/sealed_lines.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {

// Counts text bytes without the NUL, so the line buffers here are LINE_CAPACITY + 1 bytes and
// read_line passes that same size on.
constexpr int LINE_CAPACITY = 1023;
// Bounds the one read that follows a body; the other reads of the callee's lines use
// ClientTimeout.
constexpr int BODY_ACK_SECONDS = 20;
constexpr int ICON_SUCCESS = ICON_ABOUT;  // the delivered-OK reports
// These two are bits of SignOpts, tested in await_answer according to which kind of text the
// callee asks for.
constexpr int SIGN_POPNOTE = 1;
constexpr int SIGN_MESSAGE = 2;

// The third conversion stores up to 279 characters and a NUL, so record->answ needs room for 280
// bytes. It stops before CR or LF, and a greeting with no name after the two numbers yields only
// two conversions.
const char* const GREETING_FORMAT = "Veskd %d %x %279[^\r\n]";
const char* const LINE_RING = "RING!\r\n";

void statusf(UiWindow dialog, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void statusf(UiWindow dialog, const char* fmt, ...) {
  // Longer texts are cut to 1399 characters by vsnprintf.
  char text[1400];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  place_status(dialog, text);
}

// Reads the most recent socket error, so call it before any other socket operation can replace
// that error.
const char* last_error_text() { return net_error_text(sock_last_error()); }

// Stop the ring-back, hang up, back to idle; bring the dialog back when it
// was minimised (ClientPopup) or started hidden (automatic).
int finish(UiWindow dialog, CallRecord* record) {
  place_timer_stop(dialog);
  net_close(&record->sock);
  open_connection_enable(dialog);
  // Either condition means the window may be out of sight, and the user has to see the status text
  // that explains the failure.
  if (ClientPopup || (record->opts & CF_AUTOMATIC)) place_restore(dialog);
  return 0;
}

// Unlike finish, this leaves record->sock open, because a chat carries on over the same
// connection.
int end_dialog(UiWindow dialog, int result) {
  place_timer_stop(dialog);
  place_end(dialog, result);
  return result;
}

// Reads one line of the callee (line end kept; one longer than the line's
// room is dropped piece by piece): its length, 0 after the time limit, -1
// when the connection failed.
int read_line(NetReader* lines, char* line, int pump, int timeout) {
  // The line end stays on the text because the replies are compared whole, as with LINE_RING and
  // its CR LF.
  static const NetLineRule CALLEE_LINE = {NET_END_LF, NET_LONG_DROP, false};
  int length = 0;
  const NetLineResult r =
      net_reader_line(lines, CALLEE_LINE, line, LINE_CAPACITY + 1, &length, net_deadline(timeout), pump != 0);
  // Only an ended connection with no text becomes -1. A time-out gives the length of whatever part
  // of a line had come, often 0, and a last line without its end is returned as text; the read
  // after it then gives -1.
  return r == NET_LINE_ENDED ? -1 : length;
}

// After the call line: answer the callee's lines until the call ends.
int await_answer(UiWindow dialog, CallRecord* record, NetReader* lines) {
  place_status(dialog, "\nWaiting for answer");
  ringback_tick(dialog, record, RINGBACK_OPENING, RINGBACK_OPENING, time(nullptr));
  int rings = 0;
  char line[LINE_CAPACITY + 1];
  for (;;) {
    const int got = read_line(lines, line, 1, ClientTimeout);
    if (got < 0) {
      // CANCEL closes the socket while the read is pumping the dialog, so this error means the
      // user gave up, not that the callee refused.
      if (sock_last_error() == SOCK_ENOTSOCK) {
        statusf(dialog, "cancelled call to\n%s", record->call);
      } else {
        statusf(dialog, "%s\nrejected the call.\n%s", record->call, last_error_text());
      }
      return finish(dialog, record);
    }
    // The limit runs from record->time, not from the last line, so a callee that keeps ringing
    // cannot extend it. With a limit of 60 and a start at 1000, a line read at 1060 is no longer
    // looked at. A ClientTimeout of 0 turns the check off.
    if (ClientTimeout > 0 && time(nullptr) - record->time >= ClientTimeout) {
      place_status(dialog, "\nNo Answer\nso I disconnected");
      return finish(dialog, record);
    }
    if (text_equal_nocase(line, LINE_RING)) {
      statusf(dialog, "\nRemote is ringing %d", ++rings);
    } else if (text_equal_nocase(line, LINE_SEND_POPNOTE) || text_equal_nocase(line, LINE_SEND_MESSAGE)) {
      const int sign = text_equal_nocase(line, LINE_SEND_POPNOTE) ? SIGN_POPNOTE : SIGN_MESSAGE;
      // Must come before deliver_text, since send_body measures and sends record->mesg as it then
      // stands.
      if (SignOpts & sign) signature_append(record->mesg, CALL_MESG_SIZE);
      if (deliver_text(dialog, record, lines) != 0) {
        statusf(dialog, "%s\n%s", "can not talk to remote", last_error_text());
        return finish(dialog, record);
      }
      // Without a chat the delivery was the whole purpose of the call. With one, the loop goes on
      // until LINE_READY arrives.
      if (!(record->opts & CF_CHAT)) return end_dialog(dialog, PLACE_END_CANCEL);
    } else if (text_equal_nocase(line, LINE_WILL_CHAT)) {
      statusf(dialog, "%s\nwill chat, Please wait...", record->answ);
    } else if (text_equal_nocase(line, LINE_READY)) {
      return end_dialog(dialog, PLACE_END_CHAT);
    } else if (got > 0 && line[0] != '\0') {
      statusf(dialog, "???\n%s", line);
    }
  }
}

// Dialog 401 when the personal call was answered by somebody else: true to
// go on; otherwise `result` holds what place_call returns.
bool verify_personal_call(UiWindow dialog, CallRecord* record, int* result) {
  if (!ClientVerify || !place_needs_verify(record->call, record->answ)) return true;
  switch (place_verify(dialog, record)) {
    case VERIFY_YES:
      return true;
    case VERIFY_NO:
      place_timer_stop(dialog);
      net_close(&record->sock);
      place_end(dialog, PLACE_END_CANCEL);
      *result = PLACE_END_CANCEL;
      return false;
    case VERIFY_MAIL:
      // The call is given up before the mail is sent. The outcome is handled as in place_call's
      // mail branch: 0 returns PLACE_END_CANCEL, anything else goes through finish.
      net_close(&record->sock);
      if (mail_message(dialog, record) == 0) {
        open_connection_enable(dialog);
        *result = PLACE_END_CANCEL;
      } else {
        *result = finish(dialog, record);
      }
      return false;
    default:
      place_status(dialog, "\nno connection.");
      *result = finish(dialog, record);
      return false;
  }
}

int call_peer(UiWindow dialog, int button, CallRecord* record) {
  early_text_drop(record);  // nothing left over from an earlier call on this record
  statusf(dialog, "calling\n%s", record->host);
  if (!net_connect_call(record)) {
    statusf(dialog, "connect error\n%s", net_error_text(record->serr));
    return finish(dialog, record);
  }
  place_status(dialog, "connecting...");
  sealed_key_prepare();  // made while the callee greets: a sealed call offers it
  // The chat stream follows these lines on the socket and is read there
  // directly: the reader takes nothing past a line.
  std::unique_ptr<NetReader> lines(new (std::nothrow) NetReader);
  // The reader holds a buffer of NET_READER_SIZE bytes, so it lives on the heap; the nothrow form
  // gives null instead of an exception.
  if (!lines) {
    place_status(dialog, "no mem");
    return finish(dialog, record);
  }
  net_reader_init(lines.get(), &record->sock, true);
  // Has to follow net_reader_init, which sets exact to false.
  lines->exact = true;
  char line[LINE_CAPACITY + 1];
  // A time-out is not a failure here: it leaves an empty or partial line, which fails the greeting
  // test below and leads to a raw chat.
  if (read_line(lines.get(), line, 1, ClientTimeout) < 0) {
    statusf(dialog, "%s\n%s", "bad response from remote", last_error_text());
    return finish(dialog, record);
  }
  recent_calls_add(record->call);

  int protocol = 0;
  unsigned offered = 0;
  // sscanf leaves the name untouched when it stops early, so an earlier call's name would
  // otherwise remain.
  record->answ[0] = '\0';
  // For example, "Veskd 2 1f Bob" gives protocol 2, offered 0x1f and the name "Bob". Anything
  // short of three conversions is not accepted as a greeting.
  if (sscanf(line, GREETING_FORMAT, &protocol, &offered, record->answ) != 3) {
    // Not this program's greeting (or none in time): chat on the raw connection,
    // which shows what the other service said first.
    early_text_keep(record, line, static_cast<int>(strlen(line)));
    place_end(dialog, PLACE_END_CHAT);
    return PLACE_END_CHAT;
  }
  const std::string sender = settings_text(EmailAddr);
  // An empty address switches the e-mail flag off, so the call line never ends in a bare "+".
  const bool with_email = (MailOpts & 0x20) && !sender.empty();
  const uint32_t requested = place_requested_flags(button, record->opts, protocol, offered, with_email);
  // From here opts holds what both sides agreed on; the denial test, the call line and the sealing
  // all depend on this value.
  record->opts = place_granted_flags(requested, offered, record->opts);
  if (place_denied(record->opts)) {
    place_status(dialog, "Connection denied.\nThe remote Vesk is refusing calls of this type.");
    return finish(dialog, record);
  }
  int result = 0;
  // Asked before the call line goes out, so that a wrong person at the other end has not yet been
  // asked for any service.
  if (!verify_personal_call(dialog, record, &result)) return result;

  char call_line[CALL_TEXT_SIZE + 256];
  place_call_line(record->opts, place_caller_name(), sender.c_str(), call_line, sizeof call_line);
  if (!net_send_text(&record->sock, call_line)) {
    statusf(dialog, "%s\n%s", "can not talk to remote", last_error_text());
    return finish(dialog, record);
  }
  if ((record->opts & (CF_CHAT | CF_SEALED)) == (CF_CHAT | CF_SEALED))
    sealed_lines_keep(record, line, call_line, static_cast<int>(strlen(call_line)));  // for levels 4 and 5
  // Starts only after the call line has been sent, as the exchange is given both lines. If it
  // fails the call ends; it does not go on unsealed.
  if (sealed_call_wanted(record->opts) && !sealed_call_start(record, line, call_line)) {
    statusf(dialog, "%s\n%s", "can not talk to remote", "The key exchange failed.");
    return finish(dialog, record);
  }
  return await_answer(dialog, record, lines.get());
}

}  // namespace

uint32_t place_requested_flags(int button, uint32_t opts, int protocol, uint32_t offered, bool with_email) {
  // Privacy and sealing are requested on every call; place_granted_flags drops them again if the
  // callee does not offer them.
  uint32_t flags = CF_PRIVACY | CF_SEALED;
  if (button == PLACE_CHAT) flags |= CF_CHAT;
  if (button == PLACE_MESSAGE) flags |= CF_MESSAGE;
  if (button == PLACE_POPNOTE) flags |= CF_POPNOTE;
  if (with_email) flags |= CF_EMAIL;
  if (button == PLACE_CHAT && (opts & CF_PRESET)) flags |= CF_MESSAGE | CF_POPNOTE;
  // Protocols below 2 get a message in place of a popnote. A chat with a prepared text has both
  // flags set, so there only the message remains.
  if ((flags & CF_POPNOTE) && protocol < 2) flags = (flags & ~static_cast<uint32_t>(CF_POPNOTE)) | CF_MESSAGE;
  // Works on the result of the step above, so the order matters. With PLACE_MESSAGE and a callee
  // of protocol 2 offering only popnotes, CF_MESSAGE is swapped for CF_POPNOTE, and the text can
  // still be delivered.
  if ((flags & CF_MESSAGE) && !(offered & CF_MESSAGE) && (offered & CF_POPNOTE)) {
    flags = (flags & ~static_cast<uint32_t>(CF_MESSAGE)) | CF_POPNOTE;
  }
  return flags;
}

uint32_t place_granted_flags(uint32_t requested, uint32_t offered, uint32_t opts) {
  // The callee cannot add a service that was not requested. Requesting chat and sealing from a
  // callee that offers only chat leaves CF_CHAT, plus the kept local bits.
  return (requested & offered) | (opts & PLACE_KEPT_BITS);
}

// The mask leaves out the bits 0x4000C100. Flags of 0x4100 alone therefore count as denied, while
// 0x4101 still has a bit that counts.
bool place_denied(uint32_t opts) { return (opts & PLACE_DENIAL_MASK) == 0; }

bool place_called_user(const char* call, char* out, size_t capacity) {
  if (capacity) out[0] = '\0';
  const char* at = strchr(call, '@');
  const char* plus = strchr(call, '+');
  // "bob@host+ann@mail" names bob, but in "host+ann@mail" the "@" belongs to the mail part and no
  // user is named.
  if (!at || (plus && plus < at)) return false;
  size_t length = static_cast<size_t>(at - call);
  if (length > 64) length = 64;
  // A small buffer gets a shortened name and still returns true; with a capacity of 0 nothing is
  // written at all.
  if (length >= capacity) length = capacity ? capacity - 1 : 0;
  if (capacity) {
    memcpy(out, call, length);
    out[length] = '\0';
  }
  return true;
}

bool place_needs_verify(const char* call, const char* answered) {
  // Room for the 64 characters place_called_user allows, and the NUL.
  char user[65];
  if (!place_called_user(call, user, sizeof user)) return false;
  return !text_equal_nocase(user, answered);
}

size_t place_call_line(uint32_t opts, const char* name, const char* email, char* out, size_t capacity) {
  int n;
  if (opts & CF_EMAIL) {
    n = snprintf(out, capacity, "Veskc %s %x %s+%s\r\n", VESK_PROTOCOL, opts, name, email);
  } else {
    n = snprintf(out, capacity, "Veskc %s %x %s\r\n", VESK_PROTOCOL, opts, name);
  }
  // snprintf returns the length the full line would have had, so a value equal to capacity already
  // means the NUL pushed a character out. The output is emptied so that half a call line is never
  // sent.
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    if (capacity) out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

const char* place_caller_name() { return ClientShowUser && login_name[0] ? login_name : "Vesk"; }

const char* place_delivery_text(int result) {
  switch (result) {
    case BODY_DELIVERED:
      return "Message delivered OK.";
    case BODY_SEND_FAILED:
      return "Error while sending the message.";
    case BODY_NOT_ACKNOWLEDGED:
      return "Strange...\nThe message was sent, but not acknowledged.";
    case BODY_CONNECTION_ERROR:
      return "Communication error";
    default:
      return "???";
  }
}

int deliver_text(UiWindow dialog, CallRecord* record, NetReader* lines) {
  const int result = send_body(record, lines);
  const char* text = place_delivery_text(result);
  // What was protected, where the sender looks.
  const char* sealed = result == BODY_DELIVERED && (record->opts & CF_SEALED_CALL) ? SEALED_CALL_SENT_NOTE : nullptr;
  statusf(dialog, "%s%s%s", text, sealed ? "\n" : "", sealed ? sealed : "");
  // Failures always raise the alert; a success does so only when ClientShowOK is set and the call
  // is not automatic.
  if (result != BODY_DELIVERED || (ClientShowOK && !(record->opts & CF_AUTOMATIC))) {
    alertf(dialog, result == BODY_DELIVERED ? ICON_SUCCESS : 0, "Vesk Delivery Status", "%s\n%s%s%s", text,
           record->call, sealed ? "\n" : "", sealed ? sealed : "");
  }
  return result;
}

int send_body(CallRecord* record, NetReader* lines) {
  const char* text = record->mesg ? record->mesg : "";
  const int length = static_cast<int>(strlen(text));
  // The body ends with a dot on a line of its own. "Hi" is followed by CR LF, dot, CR LF; "Hi"
  // with a line feed, or an empty text, needs only the dot and CR LF.
  const char* end = (length == 0 || text[length - 1] == '\n') ? ".\r\n" : "\r\n.\r\n";
  const char* pieces[2] = {text, end};
  for (const char* piece : pieces) {
    // Read afresh for each piece, since the socket may have been closed and set to -1 in between.
    const int32_t s = record->sock;
    if (s == -1) return BODY_CONNECTION_ERROR;
    const int want = static_cast<int>(strlen(piece));
    // The plain path can report a short count, which becomes BODY_SEND_FAILED below. The sealed
    // path knows only success or failure, so it yields the full length or -1.
    const int sent = !sealed_call_on(&record->sock)               ? sock_send(s, piece, want)
                     : net_send_bytes(&record->sock, piece, want) ? want
                                                                  : -1;
    if (sent < 0) {
      // Saved before net_close, which could replace the last error.
      record->serr = sock_last_error();
      net_close(&record->sock);
      return BODY_CONNECTION_ERROR;
    }
    if (sent != want) {
      net_close(&record->sock);
      return BODY_SEND_FAILED;
    }
  }
  char line[LINE_CAPACITY + 1];
  // Runs without pumping the dialog. A time-out is not negative, so it falls through to the
  // comparison and counts as not acknowledged.
  if (read_line(lines, line, 0, BODY_ACK_SECONDS) < 0) return BODY_CONNECTION_ERROR;
  if (!text_equal_nocase(line, LINE_RECEIVED)) {
    alert_box(TEMPLATE_REPORT, nullptr, 0, nullptr, line);
    return BODY_NOT_ACKNOWLEDGED;
  }
  // The text has been delivered, so its flags go; CF_CHAT stays, because await_answer tests it
  // next to decide whether to keep waiting.
  record->opts &= ~static_cast<uint32_t>(CF_PRESET | CF_POPNOTE | CF_MESSAGE);
  return BODY_DELIVERED;
}

int place_call(UiWindow dialog, int button, CallRecord* record) {
  // Can arrive while call_peer is still waiting in a pumped read; finish closes the socket, which
  // makes that read fail and unwinds the call.
  if (button == PLACE_CANCEL) {
    place_status(dialog, "\nCancelled");
    return finish(dialog, record);
  }
  place_target_text(dialog, record->call, CALL_TEXT_SIZE - 1);
  // A target without a port goes to the usual one, not to the last call's.
  record->port = VESK_DEFAULT_PORT;
  if (record->call[0] == '\0' || !call_parse_target(record)) {
    statusf(dialog, "bad host name\n%s\n%s", record->call, record->host);
    alert_box(TEMPLATE_REPORT, dialog, 0, nullptr, "Missing Host Name");
    return finish(dialog, record);
  }
  // Done only once the target has parsed, so a bad host name is reported with the window still in
  // place.
  if (ClientPopup) place_minimize(dialog);
  place_busy(dialog);

  // Mail does not connect to the callee, so these buttons return before call_peer and the sealed
  // clean-up after it.
  if (button == PLACE_EMAIL || button == PLACE_DYNAPOST) {
    const int sent = button == PLACE_EMAIL ? mail_message(dialog, record) : mail_announcement(dialog, record);
    if (sent == 0) {
      open_connection_enable(dialog);
      return PLACE_END_CANCEL;
    }
    return finish(dialog, record);
  }
  const int result = call_peer(dialog, button, record);
  sealed_call_end(&record->sock);                             // the keys of a sealed call go with it
  if (result != PLACE_END_CHAT) sealed_lines_forget(record);  // a chat keeps them until it ends
  return result;
}

bool place_verify_mail_enabled(uint32_t opts, const char* smtp_server, const char* email_addr, const char* call) {
  // Both strings must be non-null; an empty one means the setting is missing.
  if (!(opts & CF_PRESET) || !smtp_server[0] || !email_addr[0]) return false;
  const char* plus = strchr(call, '+');
  return plus && plus[1] != '\0';
}

void place_verify_target(const char* call, char* out, size_t capacity) {
  if (!capacity) return;
  // A target longer than the buffer is cut first, so a "+" past the cut is not turned into a line
  // break.
  snprintf(out, capacity, "%s", call);
  char* plus = strchr(out, '+');
  if (plus) *plus = '\n';
}
