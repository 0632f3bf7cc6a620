// The texts of a dynamic-DNS update.
#include "dyndns/dyndns_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/text_utils.h"
#include "platform/crypto.h"
#include "platform/sys.h"

// Builds the request texts of an update and turns the service's answer into list entries. The
// token from basic_credentials and the path from dyndns_build_path are inputs of
// dyndns_format_request. The answer goes line by line through dyndns_answer_line, whose DynAnswer
// carries the state between calls and keeps the marker line that dyndns_confirmed_text takes.
// Outputs go to buffers of the caller, with a capacity that includes the closing NUL.
const char* const DYNDNS_MARKER = "MS3V STATUS:OK";

namespace {

// snprintf returns the length it wanted, or a negative number on error; a length equal to the
// capacity leaves no room for the NUL.
bool fits(int n, size_t capacity) { return n >= 0 && static_cast<size_t>(n) < capacity; }

// Appends `length` bytes of `text` at *at; false when they do not fit.
bool append(char* output, size_t capacity, size_t* at, const char* text, size_t length) {
  // Equality is refused to keep a byte for the NUL: with capacity 10 and 6 bytes written, 3 more
  // fit but 4 do not.
  if (*at + length >= capacity) return false;
  memcpy(output + *at, text, length);
  *at += length;
  output[*at] = '\0';
  return true;
}

}  // namespace

size_t basic_credentials(char* output, size_t capacity, const char* user, const char* password) {
  char joined[DYNDNS_JOINED_MAX + 1];
  snprintf(joined, sizeof joined, "%s:%s", user, password);
  const size_t length = text_base64(reinterpret_cast<const unsigned char*>(joined), strlen(joined), output, capacity);
  crypto_wipe(joined, sizeof joined);
  return length;
}

bool dyndns_build_path(char* output, size_t capacity, const char* url, const char* site, const char* action) {
  if (capacity == 0) return false;
  output[0] = '\0';
  size_t at = 0;
  int substituted = 0;
  for (const char* p = url; *p;) {
    // The URL is never used as a format string, so a third "%s" is copied literally. On failure
    // the output may hold the part already written.
    if (p[0] == '%' && p[1] == 's' && substituted < 2) {
      const char* value = substituted == 0 ? site : action;
      if (!append(output, capacity, &at, value, strlen(value))) return false;
      ++substituted;
      p += 2;
      continue;
    }
    if (!append(output, capacity, &at, p, 1)) return false;
    ++p;
  }
  return true;
}

size_t dyndns_format_request(char* output, size_t capacity, const char* path, const char* server, const char* token) {
  int n = snprintf(output, capacity,
                   "GET %s HTTP/1.0\r\nHost: %s\r\nPragma: no-cache\r\nAccept: text/html, text/plain, */*\r\n"
                   "User-Agent: Vesk/%s\r\nAuthorization: Basic %s\r\n\r\n",
                   path, server, VESK_VERSION, token);
  if (!fits(n, capacity)) {
    if (capacity) output[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

void dyndns_calendar_text(char* output, size_t capacity, time_t when) {
  struct tm t {};
  if (!sys_local_time(when, &t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) {
    snprintf(output, capacity, "%s", "(unknown)\n");
    return;
  }
  snprintf(output, capacity, "%s %s %2d %02d:%02d:%02d %d\n", text_day_name(t.tm_wday), text_month_name(t.tm_mon),
           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

DynAnswerStep dyndns_answer_line(DynAnswer* answer, const char* line) {
  if (!answer->in_body) {
    // Services that end lines with a bare LF end the header with one too.
    if (strcmp(line, "\r\n") == 0 || strcmp(line, "\n") == 0) {
      answer->in_body = true;
      return DYN_HEADER_DONE;
    }
    return DYN_HEADER_LINE;
  }
  // Only the first marker counts; later ones are reported as ordinary body lines. Each answer
  // needs a fresh DynAnswer.
  if (!answer->found && strstr(line, DYNDNS_MARKER)) {
    answer->found = true;
    snprintf(answer->marker_line, sizeof answer->marker_line, "%s", line);
    return DYN_MARKER;
  }
  return DYN_BODY_LINE;
}

void dyndns_confirmed_text(char* output, size_t capacity, const char* when, const char* site, const char* domain,
                           bool activate, const char* marker_line) {
  char line[DYNDNS_LINE_SIZE];
  snprintf(line, sizeof line, "%s", marker_line);
  line[strcspn(line, "\r\n")] = '\0';
  char* marker = strstr(line, DYNDNS_MARKER);
  const char* status = "";
  if (marker) {
    // The search starts at the marker, so an earlier "-->" does not cut the status: "<!-- MS3V
    // STATUS:OK x -->" leaves "STATUS:OK x ".
    char* comment_end = strstr(marker, "-->");
    if (comment_end) *comment_end = '\0';
    status = marker + 5;  // from "STATUS:OK" on
  }
  snprintf(output, capacity, "%s\nHOST %s%s %s\n%s.", when, site, domain, activate ? "ACTIVATED" : "DEACTIVATED",
           status);
}

void dyndns_unconfirmed_text(char* output, size_t capacity, const char* when, const char* site, const char* domain) {
  snprintf(output, capacity, "%s\nHOST %s%s NOT UPDATED.", when, site, domain);
}

std::vector<std::string> dyndns_entries(const char* text) {
  std::vector<std::string> entries;
  const char* piece = text;
  const char* p = text;
  while (*p) {
    if (*p != '\r' && *p != '\n') {
      ++p;
      continue;
    }
    // A run at the very start gives an empty first entry: "\na\r\n\r\nb" yields "", "a" and "b".
    entries.emplace_back(piece, static_cast<size_t>(p - piece));
    while (*p == '\r' || *p == '\n') ++p;
    piece = p;
  }
  // After a closing line end, piece equals p and nothing is added, so "a\n" gives one entry and an
  // empty text none.
  if (p > piece) entries.emplace_back(piece, static_cast<size_t>(p - piece));
  return entries;
}
