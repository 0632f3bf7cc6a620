// Picking an address announcement out of one mail header: it counts only
// with a line beginning "X-Mailer: Vesk" and a line beginning "X-Vesk: "
// (letter case ignored); of several "X-Vesk: " lines the last one counts.
#pragma once
#include <cstddef>

constexpr size_t POP3_ENTRY_MAX = 279;  // a target text

struct Pop3HeaderScan {
  bool mailer;                     // "X-Mailer: Vesk" seen
  char entry[POP3_ENTRY_MAX + 1];  // the last "X-Vesk: " value, blanks trimmed
};

void pop3_header_start(Pop3HeaderScan* scan);

// Examines one header line (its line end may be there or not).
void pop3_header_line(Pop3HeaderScan* scan, const char* line);

// The announcement once the header has ended: the entry, or "" when the mail
// is not an announcement.
const char* pop3_header_result(const Pop3HeaderScan* scan);
