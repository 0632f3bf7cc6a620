// Asking a running copy on the default port to quit before its files are
// overwritten, with the installer's window alive meanwhile.
#pragma once
#include <windows.h>

// Sends the quit request and waits (at most about twelve seconds) for the
// copy to go. When the copy asks its user first, its question is brought to
// the front and the installer's status line says that Vesk waits for an
// answer. Does nothing when no copy runs.
void running_copy_quit(HWND dialog);
