// The port of a service name.
#include "core/net_service.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/ui_port.h"
#include "platform/sock.h"

static constexpr int SERVICE_NAME_MAX = 16;

// The first character decides: a digit means a port number, anything else a name to look up. What
// follows the digits is ignored, so "80abc" gives 80.
uint16_t net_service_port(const char* text) {
  if (!text) text = "";
  if (isdigit(static_cast<unsigned char>(text[0]))) {
    unsigned long n = 0;
    // Stopping once n has passed 65535 keeps it at 655359 or less, however many digits follow, so
    // it cannot overflow.
    for (const char* p = text; isdigit(static_cast<unsigned char>(*p)) && n <= 65535; ++p)
      n = n * 10 + static_cast<unsigned long>(*p - '0');
    if (n <= 65535) return static_cast<uint16_t>(n);
    // A number beyond the port range would wrap into some other port.
    alertf(nullptr, 0, nullptr, "getservbyname failed\nunknown service\n%s\n%s", text, net_error_text(SOCK_NO_DATA));
    return 0;
  }
  char name[SERVICE_NAME_MAX + 1];
  int n = 0;
  while (n < SERVICE_NAME_MAX && isalnum(static_cast<unsigned char>(text[n]))) {
    name[n] = text[n];
    ++n;
  }
  name[n] = '\0';
  uint16_t port = 0;
  if (n > 0 && sock_service_port(name, &port) == 0) return port;
  // No lookup has run for an empty name, so the last error would be left over from some earlier
  // call.
  if (n == 0) sock_set_last_error(SOCK_NO_DATA);
  alertf(nullptr, 0, nullptr, "getservbyname failed\nunknown service\n%s\n%s", name, net_error_text(sock_last_error()));
  return 0;
}

// The last colon splits the setting: "mail:2525" gives "mail" and 2525. On false the host is
// empty, but the port may already have been written.
bool net_server_address(const char* setting, uint16_t default_port, char* host, size_t capacity, uint16_t* port) {
  if (capacity) host[0] = '\0';
  if (!setting) return false;
  const char* colon = strrchr(setting, ':');
  const size_t length = colon ? static_cast<size_t>(colon - setting) : strlen(setting);
  *port = default_port;
  if (colon) {
    char* end = nullptr;
    const long value = strtol(colon + 1, &end, 10);
    // strtol would accept blanks or a sign first, hence the test for a digit, which also refuses
    // "host:" with nothing after the colon.
    if (colon[1] < '0' || colon[1] > '9' || *end != '\0' || value < 1 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
  }
  if (length == 0 || length >= capacity) return false;
  memcpy(host, setting, length);
  host[length] = '\0';
  return true;
}
