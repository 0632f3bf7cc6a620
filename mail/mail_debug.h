// The e-mail debug switch of Setup's Email page: while it is on, the SMTP
// dialogue is written to the Log window ("SMTP SEND" / "SMTP RECV"). It lives
// for the running program only and is off at start.
#pragma once
#include <atomic>

extern std::atomic<bool> mail_debug;
