// The letter-coded context menu of a rich-edit pane, shared by the chat
// window and the Messages window. Windows-only header.
#pragma once
#include <windows.h>

// Opens a pop-up menu at `at` (screen coordinates) with the items that the
// letters ask for under the header's bitmap ("Local", "Remote",
// "MessageLog"). Select All, Background (into *background), Copy, Delete,
// Font (its colour into *text_colour), Paste, Cut and Undo are carried out on
// the pane here; the chosen command id is returned either way (0: none).
int context_menu(HWND pane, POINT at, COLORREF* background, COLORREF* text_colour, bool wraps, const char* letters,
                 const char* header);

// The font chooser on a pane's format; the chosen format goes to the whole
// pane and its colour to *text_colour. False when cancelled or refused.
bool pane_choose_font(HWND owner, HWND pane, COLORREF* text_colour);
// The colour chooser for a pane's background, starting at *background.
bool pane_choose_background(HWND owner, HWND pane, COLORREF* background);
