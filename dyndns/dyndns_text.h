// The texts of a dynamic-DNS update: the Basic token, the request, the
// answer's marker and result lines, and how list texts are cut into entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

constexpr int DYNDNS_JOINED_MAX = 2044;  // user ":" password, at most
constexpr int DYNDNS_TOKEN_SIZE = 2732;  // Base64 of the joined text, with its NUL
constexpr int DYNDNS_LINE_SIZE = 1025;   // one line of the service's answer
constexpr uint16_t DYNDNS_DEFAULT_PORT = 80;

extern const char* const DYNDNS_MARKER;  // "MS3V STATUS:OK"

// The HTTP Basic token of user ":" password (joined text cut to 2044 bytes),
// Base64 with the RFC 4648 alphabet and "=" padding. Returns its length, 0
// when the output does not fit.
size_t basic_credentials(char* output, size_t capacity, const char* user, const char* password);

// The request path: DynaUrl with its first "%s" replaced by the host label
// and its second by the action; every other character, "%" included, goes
// out as it stands. False when the path does not fit.
bool dyndns_build_path(char* output, size_t capacity, const char* url, const char* site, const char* action);

// The whole update request; 0 when it does not fit.
size_t dyndns_format_request(char* output, size_t capacity, const char* path, const char* server, const char* token);

// The platform's calendar text of a local time: "Wed Jun 30 21:49:08 1993\n".
void dyndns_calendar_text(char* output, size_t capacity, time_t when);

// Reading the service's answer line by line.
enum DynAnswerStep {
  DYN_HEADER_LINE = 0,  // a header line: skip it
  DYN_HEADER_DONE = 1,  // the empty line that ends the header
  DYN_BODY_LINE = 2,    // a body line: show it
  DYN_MARKER = 3,       // the body line with the marker: show it, stop reading
};

struct DynAnswer {
  bool in_body = false;
  bool any = false;  // a line of the answer came
  bool found = false;
  char marker_line[DYNDNS_LINE_SIZE] = "";
};

// Takes the next line of the answer (as received, with its line end).
DynAnswerStep dyndns_answer_line(DynAnswer* answer, const char* line);

// The result text after a confirmed update: "%s\nHOST %s%s %s\n%s." with the
// time text, the label, the domain, "ACTIVATED"/"DEACTIVATED" and the marker
// line from "STATUS:OK" on, cut at a "-->" after the marker.
void dyndns_confirmed_text(char* output, size_t capacity, const char* when, const char* site, const char* domain,
                           bool activate, const char* marker_line);

// The result text of an update the service did not confirm.
void dyndns_unconfirmed_text(char* output, size_t capacity, const char* when, const char* site, const char* domain);

// The list entries of a text: cut at every run of CR and LF; each piece before
// a run is an entry (an empty one too); a last piece only when not empty.
std::vector<std::string> dyndns_entries(const char* text);
