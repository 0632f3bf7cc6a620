/*
 * Holds one program-wide flag, atomic so threads can read and set it.
 */
#include "mail/mail_debug.h"

std::atomic<bool> mail_debug{false};
