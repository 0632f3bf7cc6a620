// Stand-in for the file sender until it is built: dropped or chosen files are
// not sent, and the user is told so.
#include <windows.h>

#include "core/ui_port.h"
#include "filexfer/send_port.h"

void send_files_drop(UiWindow target, void*, CallRecord* source) { send_files_start(target, nullptr, source); }

void send_files_start(UiWindow owner, const char*, CallRecord*) {
  alert_box(TEMPLATE_REPORT, owner, 0, "Vesk File", "Sending files is not available yet.");
}
