// The local address, by the host's name (and its reverse look-up for the name shown).
#include "calls/net.h"
#include "core/ui_port.h"
#include "platform/sock.h"

static constexpr int LOCAL_NAME_MAX = 63;

uint32_t net_local_address(UiWindow window) {
  if (window) set_window_textf(window, "Looking up\nHostName\nand IP address...");
  char local[LOCAL_NAME_MAX + 1] = "";
  char reverse[256] = "";
  uint32_t found = 0;
  // Without a reverse entry the forward look-up's address still is ours,
  // shown under the host's own name.
  const bool named = sock_hostname(local, sizeof local) == 0;
  const bool found_it = named && sock_resolve(local, &found) == 0;
  const bool reversed = found_it && sock_reverse(found, reverse, sizeof reverse) == 0;
  if (window) {
    char dotted[16] = "127.0.0.1";
    if (found_it) sock_dotted(found, dotted, sizeof dotted);
    set_window_textf(window, "%s\n%s\n%s", login_name, reversed ? reverse : found_it ? local : "localhost", dotted);
  }
  return found_it ? found : 0;
}
