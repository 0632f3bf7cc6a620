// Logging in to the SMTP server (RFC 4954): AUTH PLAIN, or AUTH LOGIN when
// only that is offered, and only on a connection TLS protects.
#pragma once

#include "mail/smtp.h"

// SMTP_SENT when logged in; else SMTP_CLEAR_PASSWORD (no TLS: nothing was
// sent), SMTP_NO_AUTH or SMTP_AUTH_REFUSED (the server's line is in the reply).
int smtp_login(SmtpSession* session, const char* user, const char* password);
