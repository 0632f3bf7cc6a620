// The Messages pane's context menu: the letters it shows (core/context_menu.h
// builds the items) and what a chosen item does.
#pragma once

// U Undo, T Cut, C Copy, P Paste, D Delete, A Select All, under "MessageLog".
constexpr const char* MESSAGES_PANE_LETTERS = "TUCPAD";
constexpr const char* MESSAGES_PANE_HEADER = "MessageLog";

// The Messages window's Edit command for a chosen context-menu id (0 for none).
int pane_menu_command(int chosen);
