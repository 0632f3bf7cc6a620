// The caller's side of the call protocol: connect, read the greeting, ask for
// the services, ring back while the callee decides, deliver a message or
// popnote body. Runs on the open-connection dialog's thread; every wait pumps
// the dialog's messages, and CANCEL interrupts a wait by closing the socket.
#pragma once
#include <cstddef>
#include <cstdint>

#include "calls/net_reader.h"
#include "core/call_record.h"
#include "core/globals.h"

// Bits of the denial test: a call with none of them left is refused
// (preset text, privacy, sealed chats and e-mail do not count; the automatic bit does).
constexpr uint32_t PLACE_DENIAL_MASK = 0xBFFF3EFFu;
// Local bits kept from the record when the granted flags replace opts.
constexpr uint32_t PLACE_KEPT_BITS = CF_AUTOMATIC | CF_PRESET;

// send_body results.
constexpr int BODY_DELIVERED = 0;
constexpr int BODY_SEND_FAILED = 1;
constexpr int BODY_NOT_ACKNOWLEDGED = 2;
constexpr int BODY_CONNECTION_ERROR = -1;

// Carries out one action of the open-connection dialog (PLACE_CHAT ...
// PLACE_CANCEL, calls/place_port.h) on the dialog's record. Returns what the
// dialog was ended with (PLACE_END_CHAT or PLACE_END_CANCEL), or 0 when it
// was put back into its idle state.
int place_call(UiWindow dialog, int button, CallRecord* record);

// The flags to ask for: the button's service, privacy, e-mail when wanted,
// a prepared text offered along with a chat, and the substitutions for what
// the callee offers and understands.
uint32_t place_requested_flags(int button, uint32_t opts, int protocol, uint32_t offered, bool with_email);

// The record's flags after the greeting: requested AND offered, plus the
// automatic and preset-text bits of `opts`.
uint32_t place_granted_flags(uint32_t requested, uint32_t offered, uint32_t opts);

// True when the granted flags leave nothing the callee would do.
bool place_denied(uint32_t opts);

// The called user of a personal call: the text before an "@" that comes
// before any "+" (at most 64 characters). False when the target names none.
bool place_called_user(const char* call, char* out, size_t capacity);

// True when the personal call was answered by somebody else (names compared
// ignoring case).
bool place_needs_verify(const char* call, const char* answered);

// The call line: "Veskc 0002 <opts hex> <name>" and "+<email>" when opts
// asks for e-mail, ending with CR LF. Returns the length, 0 when it did not fit.
size_t place_call_line(uint32_t opts, const char* name, const char* email, char* out, size_t capacity);

// The name the call line carries: the login name when ClientShowUser is on
// and there is one, else "Vesk".
const char* place_caller_name();

// The text of a send_body result as the delivery report shows it.
const char* place_delivery_text(int result);

// Sends record->mesg as a body and reports the delivery; 0 on success. The
// acknowledgement is read through the call's line reader.
int deliver_text(UiWindow dialog, CallRecord* record, NetReader* lines);

// The body transfer: 0 delivered, 1 send failed, 2 not acknowledged,
// -1 connection error.
int send_body(CallRecord* record, NetReader* lines);

// Dialog 401: "Send as MAIL" is offered only for a prepared text, with a mail
// server and an own address set, to a target with a mail part ("+" and at
// least one character after it).
bool place_verify_mail_enabled(uint32_t opts, const char* smtp_server, const char* email_addr, const char* call);

// Dialog 401's view of the call: the target with its first "+" turned into a
// line break.
void place_verify_target(const char* call, char* out, size_t capacity);
