#include "ui/about_text.h"

#include <cstdio>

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
  snprintf(out, capacity, "%u.%u\n%u.%u\n%s\n%s\n", version >> 8, version & 0xffu, highest >> 8, highest & 0xffu,
           description ? description : "", status ? status : "");
}

void about_vesk_values(char* out, size_t capacity, const AboutState& s) {
  snprintf(out, capacity, "%s\n%s\n%u\n%d\n%d\n%s (%ld hits/%ld cache)", VESK_VERSION, VESK_PROTOCOL, s.port,
           s.active_calls, s.messages, about_web_state_name(s.web_state), s.hits, s.cache);
}
