// The pure text rules of the log: header lines, their kinds, the view filter
// and the call-back target of a header.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "log/log.h"
#include "log/log_menu_ids.h"

namespace {

struct Prefix {
  const char* text;
  int bit;
};

// The six 34-character starts of a header line.
const Prefix kPrefixes[] = {
    {"|- Chat           ---------------|", LOG_CHAT},     {"|- WWW            ---------------|", LOG_WWW},
    {"|- Incoming_Call  ---------------|", LOG_INCOMING}, {"|- FileTransfer   ---------------|", LOG_FILES},
    {"|- Message        ---------------|", LOG_MESSAGE},  {"|- PopNote        ---------------|", LOG_POPNOTE},
};

}  // namespace

int log_format_header(char* buffer, int size, const char* category, const struct tm* when, const char* address,
                      const char* call_text) {
  if (!buffer || size <= 0) return 0;
  int n = snprintf(buffer, size, "|- %-14.14s ---------------| %02d/%02d/%02d %02d:%02d:%02d %-15s %s",
                   category ? category : "", when->tm_year % 100, when->tm_mon + 1, when->tm_mday, when->tm_hour,
                   when->tm_min, when->tm_sec, address ? address : "", call_text ? call_text : "");
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return n < size ? n : size - 1;
}

void log_dotted_address(const CallRecord* record, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  buffer[0] = '\0';
  if (!record) return;
  // The address is kept in network order: its first byte is the first number.
  unsigned char b[4];
  memcpy(b, &record->addr.address, 4);
  snprintf(buffer, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

int log_line_kind(const char* line) {
  if (line) {
    for (const Prefix& p : kPrefixes)
      if (strncmp(line, p.text, LOG_PREFIX_LENGTH) == 0) return p.bit;
  }
  return LOG_VIEW_TEXT;
}

bool log_line_shown(const char* line, int view_filter) {
  return view_filter == 0 || (view_filter & log_line_kind(line)) != 0;
}

namespace {

// True when the line ends (before its line end) with "(d.d.d.d)".
bool ends_with_parenthesised_address(const char* line) {
  const char* open = strrchr(line, '(');
  if (!open) return false;
  int a, b, c, d, end = -1;
  if (sscanf(open, "(%d.%d.%d.%d)%n", &a, &b, &c, &d, &end) != 4 || end < 0) return false;
  return open[end + strspn(open + end, "\r\n")] == '\0';
}

// Older form: the caller's text stands before a parenthesised address. The
// whole pattern must match, so that a header without a caller (a web request)
// yields nothing rather than its padded address.
bool older_form(const char* line, char* found) {
  int end = -1;
  found[0] = '\0';
  if (sscanf(line, "|- %*s %*s %*2d/%*2d/%*2d %*2d:%*2d:%*2d %1024[^(] (%*d.%*d.%*d.%*d)%n", found, &end) == 1 &&
      end >= 0)
    return true;
  found[0] = '\0';
  return false;
}

// Current form: the caller's text follows the dotted address.
bool current_form(const char* line, char* found) {
  found[0] = '\0';
  if (sscanf(line, "|- %*s %*s %*2d/%*2d/%*2d %*2d:%*2d:%*2d %*d.%*d.%*d.%*d %1024[^\r\n]", found) == 1) return true;
  found[0] = '\0';
  return false;
}

// True for a dotted address followed by blanks and more text: what the
// older-form pattern makes of a current-form header whose caller text
// happens to end with a parenthesised address.
bool address_then_text(const char* text) {
  int a, b, c, d, end = -1;
  if (sscanf(text, "%d.%d.%d.%d%n", &a, &b, &c, &d, &end) != 4 || end < 0) return false;
  const char* rest = text + end;
  if (*rest != ' ') return false;
  rest += strspn(rest, " ");
  return *rest != '\0';
}

}  // namespace

int log_callback_target(const char* line, char* target, int size) {
  if (!target || size <= 0) return 0;
  target[0] = '\0';
  if (!line) return 0;
  char found[1025] = "";
  // A line that ends with a parenthesised address is of the older form even
  // when its caller text is itself an address ("10.1.2.3 (10.1.2.3)"), which
  // the current form would read as an address followed by "(10.1.2.3)".
  if (ends_with_parenthesised_address(line)) {
    if (!older_form(line, found) || address_then_text(found)) current_form(line, found);
  } else if (!current_form(line, found)) {
    older_form(line, found);
  }
  snprintf(target, size, "%s", found);
  return static_cast<int>(strlen(target));
}

int log_view_filter = 0;
bool log_truncated = false;

namespace {

int view_bit(int command) {
  switch (command) {
    case LOG_CMD_VIEW_INCOMING:
      return LOG_INCOMING;
    case LOG_CMD_VIEW_CHAT:
      return LOG_CHAT;
    case LOG_CMD_VIEW_FILES:
      return LOG_FILES;
    case LOG_CMD_VIEW_MESSAGES:
      return LOG_MESSAGE;
    case LOG_CMD_VIEW_POPNOTES:
      return LOG_POPNOTE;
    case LOG_CMD_VIEW_TEXT:
      return LOG_VIEW_TEXT;
    case LOG_CMD_VIEW_WWW:
      return LOG_WWW;
    default:
      return 0;
  }
}

}  // namespace

bool log_view_command(int command) {
  int before = log_view_filter;
  if (command == LOG_CMD_VIEW_ALL) {
    log_view_filter = 0;
  } else {
    int bit = view_bit(command);
    if (!bit) return false;
    log_view_filter ^= bit;
  }
  return log_view_filter != before;
}

bool log_view_checked(int command) {
  if (command == LOG_CMD_VIEW_ALL) return log_view_filter == 0;
  int bit = view_bit(command);
  return bit && (log_view_filter & bit) != 0;
}
