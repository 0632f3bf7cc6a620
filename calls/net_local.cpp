// The local address, by the host's name and its reverse look-up.
#include "calls/net.h"
#include "core/ui_port.h"
#include "platform/sock.h"

static constexpr int LOCAL_NAME_MAX = 63;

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
