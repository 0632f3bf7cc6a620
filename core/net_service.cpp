// The port of a service name.
#include "core/net_service.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ui_port.h"
#include "platform/sock.h"

static constexpr int SERVICE_NAME_MAX = 16;

uint16_t net_service_port(const char* text) {
  if (!text) text = "";
  if (isdigit(static_cast<unsigned char>(text[0]))) {
    unsigned long n = 0;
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
  if (n == 0) sock_set_last_error(SOCK_NO_DATA);
  alertf(nullptr, 0, nullptr, "getservbyname failed\nunknown service\n%s\n%s", name, net_error_text(sock_last_error()));
  return 0;
}
