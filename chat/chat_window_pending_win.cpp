// Stand-ins for the call debug dump and the address-book editor until they
// are built; their own files replace these.
#include "chat/chat_window_hooks.h"
#include "core/ui_port.h"

void call_debug_dump(UiWindow owner, CallRecord*) {
  alert_box(TEMPLATE_REPORT, owner, 0, "Debug Info", "The call debug dump is not available yet.");
}

void address_book_open(UiWindow owner, const char*) {
  alert_box(TEMPLATE_REPORT, owner, 0, "Vesk", "The address-book editor is not available yet.");
}
