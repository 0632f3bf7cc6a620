// Context-help mode for the small "?" buttons (Windows only: include it from
// *_win.cpp files).
#pragma once
#include <windows.h>

// Puts the dialog into context-help mode, as the system's context-help command
// does: the cursor turns into the help cursor and the next left click on one
// of the dialog's controls sends the dialog WM_HELP for that control. A click
// elsewhere, the right button, Escape or losing the mouse ends the mode
// without help. Returns once the mode has ended; the thread's other windows
// are served meanwhile.
void context_help_mode(HWND dialog);
