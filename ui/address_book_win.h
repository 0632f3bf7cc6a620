// The address-book editor's two form routines, for the dialog's own use.
#pragma once
#include <windows.h>

// Fills the five fields from the entries box's current text.
void address_entry_split(HWND dialog);
// Builds an entry from the five fields and stores it; `position` is the entry
// it replaces (Update), or -1 (Add).
void address_entry_join(HWND dialog, int position);
