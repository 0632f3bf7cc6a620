// What the update logic asks of the DynDNS window. The Windows build links
// dyndns_window_win.cpp; native tests link a recording stand-in.
#pragma once
#include "core/globals.h"

// Empties the list (control 5349).
void dyndns_list_clear(UiWindow list);

// Adds one entry at the end of the list; a result entry is shown selected.
void dyndns_list_entry(UiWindow list, const char* entry, bool result);

// Sets the time text (control 5366) of the window.
void dyndns_time_text(UiWindow window, const char* text);

// The main window's identity button, which a look-up of the local address
// refreshes (nullptr when there is none).
UiWindow dyndns_identity_button();
