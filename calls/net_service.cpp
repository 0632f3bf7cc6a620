// Service names and the local address.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "calls/net.h"
#include "core/ui_port.h"
#include "platform/net.h"

static constexpr int SERVICE_NAME_MAX = 16;
static constexpr int LOCAL_NAME_MAX = 63;

uint16_t net_service_port(const char* text) {
  if (!text) text = "";
  if (isdigit(static_cast<unsigned char>(text[0]))) {
    unsigned long n = 0;
    for (const char* p = text; isdigit(static_cast<unsigned char>(*p)) && n <= 65535; ++p)
      n = n * 10 + static_cast<unsigned long>(*p - '0');
    if (n <= 65535) return static_cast<uint16_t>(n);
    // A number beyond the port range would wrap into some other port.
    alertf(nullptr, 0, nullptr, "getservbyname failed\nunknown service\n%s\n%s", text,
           net_error_text(SOCK_NO_DATA));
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
  if (n == 0) sock_set_last_error(SOCK_NO_DATA);
  alertf(nullptr, 0, nullptr, "getservbyname failed\nunknown service\n%s\n%s", name,
         net_error_text(sock_last_error()));
  return 0;
}

uint32_t net_local_address(UiWindow window) {
  if (window) set_window_textf(window, "Looking up\nHostName\nand IP address...");
  char local[LOCAL_NAME_MAX + 1] = "";
  char reverse[256] = "";
  uint32_t found = 0;
  // The reverse look-up answers for the address it was given, so that address
  // is the one reported.
  bool ok = sock_hostname(local, sizeof local) == 0 && sock_resolve(local, &found) == 0 &&
            sock_reverse(found, reverse, sizeof reverse) == 0;
  if (window) {
    char dotted[16] = "127.0.0.1";
    if (ok) sock_dotted(found, dotted, sizeof dotted);
    set_window_textf(window, "%s\n%s\n%s", login_name, ok ? reverse : "localhost", dotted);
  }
  return ok ? found : 0;
}
