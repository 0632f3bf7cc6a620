// Stand-in for the About box until it is built: a report with the version.
#include "core/ui_port.h"

void about_open(UiWindow owner) {
  alertf(owner, 0, "About Vesk", "Vesk Version %s\n\nThe About box is not available yet.", VESK_VERSION);
}
