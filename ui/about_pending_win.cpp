// Stand-in for the About box until it is built: a report with the version.
#include "core/ui_port.h"

void about_open(UiWindow owner) {
  alertf(owner, 0, "About Vesk", "Vesk Version %s\n\nThe About box is not available yet.", VESK_VERSION);
}

void call_dump(UiWindow owner, const CallRecord*) {
  alertf(owner, 0, "Vesk Debug", "The call dump is not available yet.");
}
