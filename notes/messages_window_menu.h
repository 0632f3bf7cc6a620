// The items of the Messages pane's context menu, built from a letter code:
// U Undo, T Cut, C Copy, P Paste, D Delete, A Select All (the letters the
// Messages window uses; the menu follows the header bitmap).
#pragma once
#include <string>
#include <vector>

struct PaneMenuState {
  bool can_undo = false;
  bool has_selection = false;
  bool clipboard_text = false;
};

struct PaneMenuItem {
  int id = 0;
  const char* text = nullptr;
  bool enabled = true;
  bool separator = false;
};

// The items in menu order, with a separator before each group.
std::vector<PaneMenuItem> pane_menu_items(const char* letters, const PaneMenuState& state);

// The Messages window's Edit command for a chosen context-menu id (0 for none).
int pane_menu_command(int chosen);
