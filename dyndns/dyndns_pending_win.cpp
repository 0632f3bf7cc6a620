// Stand-in for the dynamic-DNS window until it is built: says so when the
// updater is enabled, and does nothing otherwise (only the identity is shown).
#include "core/settings.h"
#include "core/ui_port.h"
#include "dyndns/dyndns_window.h"

void dyndns_open(UiWindow owner) {
  if (DynaEnab == 0) return;
  alert_box(TEMPLATE_REPORT, owner, 0, "Vesk DynDNS", "The dynamic-DNS window is not available yet.");
}
