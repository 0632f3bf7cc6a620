// Logging in to the SMTP server (RFC 4954): AUTH PLAIN, or AUTH LOGIN when
// only that is offered, and only on a connection TLS protects.
#pragma once
#include <cstddef>

#include "mail/smtp.h"

// Base64 (RFC 4648, "=" padded) of `length` bytes, NUL-terminated: its length,
// 0 when it does not fit.
size_t mail_base64(const unsigned char* data, size_t length, char* out, size_t capacity);

// SMTP_SENT when logged in; else SMTP_CLEAR_PASSWORD (no TLS: nothing was
// sent), SMTP_NO_AUTH or SMTP_AUTH_REFUSED (the server's line is in the reply).
int smtp_login(SmtpSession* session, const char* user, const char* password);
