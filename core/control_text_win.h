// Reading the texts of list-box and combo-box items. The controls of Common
// Controls 6 have only a wide window procedure, and the system's conversion
// of the ANSI item messages goes through a fixed 512-character buffer: a
// longer item read with LB_GETTEXT or CB_GETLBTEXT overruns it. These read
// wide and convert, so an item of any length comes back whole.
#pragma once
#include <windows.h>

#include <string>

// The text of item `index` of a list box; empty when there is no such item.
std::string list_item_text(HWND list, int index);

// The text of item `index` of a combo box's list; empty when there is none.
std::string combo_item_text(HWND combo, int index);
