/*
 * Formats the About box's values as newline-separated columns and turns a file path into a file
 * address. It works only on caller-supplied buffers and arguments, so it needs no window.
 */
#include "ui/about_text.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"

const char* about_web_state_name(int state) {
  switch (state) {
    case 1:
      return "Running";
    case 2:
      return "Shutting Down";
    default:
      return "Stopped";
  }
}

void about_socket_values(char* out, size_t capacity, uint16_t version, uint16_t highest, const char* description,
                         const char* status) {
  // Null strings print as empty ones, so the column keeps its four lines.
  snprintf(out, capacity, "%u.%u\n%u.%u\n%s\n%s\n", version >> 8, version & 0xffu, highest >> 8, highest & 0xffu,
           description ? description : "", status ? status : "");
}

void about_vesk_values(char* out, size_t capacity, const AboutState& s) {
  snprintf(out, capacity, "%s\n%s\n%u\n%d\n%d\n%s (%ld hits/%ld cache)", VESK_VERSION, VESK_PROTOCOL, s.port,
           s.active_calls, s.messages, about_web_state_name(s.web_state), s.hits, s.cache);
}

bool about_file_url(const char* full_path, const char* fragment, char* out, size_t capacity) {
  if (capacity == 0) return false;
  size_t at = 0;
  auto put = [&](const char* piece) {
    const size_t length = strlen(piece);
    // Refuses a piece unless a byte is left for the terminator written at the end.
    if (at + length >= capacity) return false;
    memcpy(out + at, piece, length);
    at += length;
    return true;
  };
  bool ok = put("file:///");
  for (const char* p = full_path ? full_path : ""; ok && *p; p++) {
    char piece[4] = {*p, '\0', '\0', '\0'};
    if (*p == '\\') {
      piece[0] = '/';
    } else if (*p == ' ' || *p == '#' || *p == '%' || *p == '?') {
      // "%" is escaped as well, so a path containing "%20" gives "%2520" and decodes back to the
      // same name.
      snprintf(piece, sizeof piece, "%%%02X", static_cast<unsigned char>(*p));
    }
    ok = put(piece);
  }
  // The fragment is copied as it stands, without escaping.
  if (ok && fragment && fragment[0]) ok = put("#") && put(fragment);
  // On failure the partial address is discarded.
  out[ok ? at : 0] = '\0';
  return ok;
}
