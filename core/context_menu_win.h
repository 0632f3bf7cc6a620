// Showing the letter-coded context menu of a text pane (Windows only: include
// it from *_win.cpp files).
#pragma once
#include <windows.h>

// True when the rich-edit or edit pane has a non-empty selection.
bool pane_has_selection(HWND pane);

// Shows the menu of `letters` under `header` ("Local", "Remote",
// "MessageLog") at a screen point, with the pane's undo, selection and
// clipboard state, and returns the chosen command (0 when none).
int context_menu_track(HWND pane, POINT at, bool wraps, const char* letters, const char* header);
