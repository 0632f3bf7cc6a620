// What the POP3 scan asks of the open-connection dialog: adding an
// announcement to its To list. The Windows build links the dialog's own
// (ui/talk_mailbox_win.cpp); native tests link a recording stand-in.
#pragma once
#include "core/globals.h"

// Appends one entry to the dialog's To list (unsorted, in the order given).
void mailbox_list_add(UiWindow dialog, const char* entry);
