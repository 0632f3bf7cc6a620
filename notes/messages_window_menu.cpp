#include "notes/messages_window_menu.h"

#include <cstring>

#include "notes/messages_ids.h"

namespace {

bool has(const char* letters, char letter) { return letters && strchr(letters, letter) != nullptr; }

}  // namespace

std::vector<PaneMenuItem> pane_menu_items(const char* letters, const PaneMenuState& state) {
  std::vector<PaneMenuItem> items;
  auto group = [&items]() {
    PaneMenuItem separator;
    separator.separator = true;
    items.push_back(separator);
  };
  auto add = [&items](int id, const char* text, bool enabled) {
    PaneMenuItem item;
    item.id = id;
    item.text = text;
    item.enabled = enabled;
    items.push_back(item);
  };
  if (has(letters, 'U')) {
    group();
    add(PANE_CMD_UNDO, "&Undo", state.can_undo);
  }
  if (has(letters, 'T') || has(letters, 'C') || has(letters, 'P') || has(letters, 'D')) {
    group();
    if (has(letters, 'T')) add(PANE_CMD_CUT, "Cu&t", state.has_selection);
    if (has(letters, 'C')) add(PANE_CMD_COPY, "&Copy", state.has_selection);
    if (has(letters, 'P')) add(PANE_CMD_PASTE, "&Paste", state.clipboard_text);
    if (has(letters, 'D')) add(PANE_CMD_DELETE, "&Delete", state.has_selection);
  }
  if (has(letters, 'A')) {
    group();
    add(PANE_CMD_SELECT_ALL, "Select &All", true);
  }
  return items;
}

int pane_menu_command(int chosen) {
  switch (chosen) {
    case PANE_CMD_UNDO: return MESG_CMD_UNDO;
    case PANE_CMD_CUT: return MESG_CMD_CUT;
    case PANE_CMD_COPY: return MESG_CMD_COPY;
    case PANE_CMD_PASTE: return MESG_CMD_PASTE;
    case PANE_CMD_DELETE: return MESG_CMD_DELETE;
    case PANE_CMD_SELECT_ALL: return MESG_CMD_SELECT_ALL;
    default: return 0;
  }
}
