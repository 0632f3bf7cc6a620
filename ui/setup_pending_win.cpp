// Stand-in for the Setup dialog until it is built: says so.
#include "core/ui_port.h"
#include "ui/setup.h"

void setup_open(UiWindow owner) {
  alert_box(TEMPLATE_REPORT, owner, 0, "Vesk Setup", "The Setup dialog is not available yet.");
}
