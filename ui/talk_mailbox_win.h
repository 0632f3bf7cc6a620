// The MailBox list of the open-connection dialog: the announcements of a
// POP3 scan.
#pragma once
#include <windows.h>

// Runs the MailBox choice: asks before scanning again, asks for a password
// when none is set, scans with only CANCEL usable. True when the drop-down
// may open afterwards.
bool talk_mailbox_fill(HWND dialog);

// The To list no longer holds a scan's entries (another list was chosen).
void talk_mailbox_forget(HWND dialog);
