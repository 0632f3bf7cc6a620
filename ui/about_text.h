// The About box's value columns, formatted without windows.
#pragma once
#include <cstddef>
#include <cstdint>

// "Stopped", "Running" or "Shutting Down" for the web server's state 0, 1, 2
// (anything else reads as stopped).
const char* about_web_state_name(int state);

// The socket library's column: version and highest version (each word as
// high byte "." low byte), description, status.
void about_socket_values(char* out, size_t capacity, uint16_t version, uint16_t highest, const char* description,
                         const char* status);

// This copy's column: version, protocol, port, active calls, received
// messages, the web server's state with its hit and cache counts.
struct AboutState {
  unsigned port;
  int active_calls;
  int messages;
  int web_state;
  long hits;
  long cache;
};
void about_vesk_values(char* out, size_t capacity, const AboutState& state);

// A file address for a full path ("C:\Program Files\Vesk\README.html" gives
// "file:///C:/Program%20Files/Vesk/README.html"), with "#" and `fragment`
// when one is given. False (and `out` empty) when it does not fit.
bool about_file_url(const char* full_path, const char* fragment, char* out, size_t capacity);
