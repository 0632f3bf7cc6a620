// The native stand-in for the open-connection dialog's To list as the POP3
// scan fills it: every entry is recorded in ui_fake as "mailbox_list_add".
#include "mail/mailbox_port.h"
#include "tests/fake/ui_fake.h"

void mailbox_list_add(UiWindow, const char* entry) { ui_fake::record("mailbox_list_add", "", entry ? entry : ""); }
