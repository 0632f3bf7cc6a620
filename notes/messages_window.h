// The Messages window (class "vesk:mesg").
#pragma once
#include "core/globals.h"

// Creates the Messages window hidden (owned by the main window) and loads the
// store. Returns it (also kept in messages_window).
UiWindow messages_window_create();
void messages_window_destroy();
// May be called from any thread.
// 0 hides the window; 1 shows it restored and in front (the user looks at the
// messages, so they count as read); 2 shows it minimised when it is hidden
// (a new message with MesgFlash set), leaving a visible window as it is.
void messages_window_show(int how);
