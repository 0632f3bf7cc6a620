/*
 * Keeps the state of one header scan: start clears it, each line may set the mailer flag or
 * replace the entry, in either order, and the result call joins the two.
 */
#include "mail/pop3_header.h"

#include <cctype>
#include <cstring>

#include "core/text_utils.h"

namespace {

const char* const MAILER = "X-Mailer: Vesk";
const char* const VESK = "X-Vesk: ";

bool blank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void pop3_header_start(Pop3HeaderScan* scan) {
  scan->mailer = false;
  scan->entry[0] = '\0';
}

void pop3_header_line(Pop3HeaderScan* scan, const char* line) {
  if (text_starts_nocase(line, MAILER)) scan->mailer = true;
  if (!text_starts_nocase(line, VESK)) return;
  const char* from = line + strlen(VESK);
  while (*from && blank(*from)) ++from;
  size_t length = strlen(from);
  // Cut first, then trim: a cut inside the value may end it on a blank.
  if (length > POP3_ENTRY_MAX) length = POP3_ENTRY_MAX;
  while (length > 0 && blank(from[length - 1])) --length;
  memcpy(scan->entry, from, length);
  // The cut keeps length at most POP3_ENTRY_MAX, the array's last index, so the NUL fits.
  scan->entry[length] = '\0';
}

const char* pop3_header_result(const Pop3HeaderScan* scan) { return scan->mailer ? scan->entry : ""; }
