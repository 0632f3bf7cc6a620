// What the main window's files share among themselves (Windows only: include
// it from *_win.cpp files).
#pragma once
#include <windows.h>

#include "core/call_record.h"
#include "ui/main_logic.h"

// The icon of a resource id, loaded once and kept for the program's life.
HICON main_icon(int id);
// The same icon at the small (16x16) size, for the caption and the tray.
HICON main_icon_small(int id);

// The main window's system menu (also the tray menu).
extern HMENU main_system_menu;

// The refresh bookkeeping of the main window (main thread only).
extern RefreshState main_refresh_state;

// Refreshes the caption, the icons and the tray tip; the procedure of timer 1.
void main_refresh();
// Rebuilds the system menu for the current state and redraws the menu bar.
void system_menu_build();
// Writes the caption text (MAIN_CAPTION_SIZE bytes) for the current counters.
void main_caption_now(char* buffer);

void tray_enter(HWND window);
void tray_leave(HWND window);
void tray_toggle(HWND window);
// Changes the tray icon's tip, and its icon when `icon` is given.
void tray_modify(HWND window, const char* tip, HICON icon);
// Removes the tray icon if it is shown and clears in_tray.
void tray_remove(HWND window);
// A tray callback message (32768) with the mouse event code.
void tray_event(HWND window, LPARAM mouse_event);
// Adds the tray icon again after the shell restarted, when in the tray.
void tray_readd(HWND window);
// True while tray_enter runs: its own minimizing is not a user's minimize.
bool tray_entering();

// Flips accepting_chat and shows it on check box 2034 and menu item 2034.
void available_toggle();
// Asks before shutting down when calls are active or messages unread; ends
// the main dialog when shutdown goes ahead.
void shutdown_confirm(HWND window);

// Starts a talk thread; reports "Can not start thread!" when it cannot.
void main_talk(HWND window, CallRequest* request);
