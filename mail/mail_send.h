// Sending a call's text, or the address announcement, as a mail from the
// open-connection dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

constexpr uint16_t SMTP_DEFAULT_PORT = 25;
constexpr uint16_t POP3_DEFAULT_PORT = 110;
constexpr uint16_t SUBMISSION_DEFAULT_PORT = 587;
constexpr uint16_t SMTPS_DEFAULT_PORT = 465;
constexpr uint16_t POP3S_DEFAULT_PORT = 995;

// Connects to SmtpServer and runs the dialogue, showing progress and errors
// in the dialog's status text. 0 sent; 1 the dialogue failed; -1 no mail
// address in the target, an address or subject that would add a header line,
// or no connection.
int smtp_send(UiWindow dialog, CallRecord* record, const char* subject, const char* extra);

// The announcement's header line: "X-Vesk: address" with the dotted local
// address, ":port" when this copy listens elsewhere than 54637, and
// "+EmailAddr" when the user shows the mail address.
void mail_announcement_line(uint32_t address, uint16_t port, const char* email_addr, bool show_email, char* out,
                            size_t capacity);
