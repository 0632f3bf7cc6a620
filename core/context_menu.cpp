/*
 * Turns a string of letters, a header name and the state of a text pane into a flat list of menu
 * entries. The code tests for letters in a fixed sequence, so their order in the string has no
 * effect on the menu. State only greys or ticks entries; it never removes one.
 */
#include "core/context_menu.h"

#include <cstring>

namespace {

// The test of c is needed because strchr also finds the terminating NUL.
bool has(const char* letters, char c) { return letters && c && strchr(letters, c) != nullptr; }

bool has_any(const char* letters, const char* which) {
  for (; *which; ++which)
    if (has(letters, *which)) return true;
  return false;
}

ContextMenuItem item(int id, const char* text, bool enabled = true, bool checked = false) {
  return ContextMenuItem{ContextMenuItem::ITEM, id, text, enabled, checked};
}

}  // namespace

int context_menu_bitmap(const char* header) {
  if (!header) return 0;
  if (strcmp(header, "Local") == 0) return 160;
  if (strcmp(header, "Remote") == 0) return 161;
  if (strcmp(header, "MessageLog") == 0) return 162;
  return 0;
}

std::vector<ContextMenuItem> context_menu_items(const char* letters, const char* header,
                                                const ContextMenuState& state) {
  std::vector<ContextMenuItem> items;
  const int bitmap = context_menu_bitmap(header);
  if (bitmap) items.push_back(ContextMenuItem{ContextMenuItem::HEADER, bitmap, nullptr, false, false});
  // Called before the first item of each group. With header "Local" and letters "LA" the list is
  // header, separator, Clear Screen, separator, Select All; without a known header the first
  // separator is left out.
  auto group = [&items]() {
    if (!items.empty()) items.push_back(ContextMenuItem{ContextMenuItem::SEPARATOR, 0, nullptr, false, false});
  };
  if (!letters) letters = "";
  if (has(letters, 'L')) {
    group();
    items.push_back(item(CTX_CLEAR, "C&lear Screen"));
  }
  if (has(letters, 'U')) {
    group();
    items.push_back(item(CTX_UNDO, "&Undo", state.can_undo));
  }
  // The group opens only if at least one of its letters is present, so no separator is left
  // without items behind it.
  if (has_any(letters, "TCPD")) {
    group();
    if (has(letters, 'T')) items.push_back(item(CTX_CUT, "Cu&t", state.has_selection));
    if (has(letters, 'C')) items.push_back(item(CTX_COPY, "&Copy", state.has_selection));
    if (has(letters, 'P')) items.push_back(item(CTX_PASTE, "&Paste", state.clipboard_text));
    if (has(letters, 'D')) items.push_back(item(CTX_DELETE, "&Delete", state.has_selection));
  }
  if (has(letters, 'A')) {
    group();
    items.push_back(item(CTX_SELECT_ALL, "Select &All"));
  }
  if (has_any(letters, "FB")) {
    group();
    if (has(letters, 'F')) items.push_back(item(CTX_FONT, "&Font"));
    if (has(letters, 'B')) items.push_back(item(CTX_BACKGROUND, "&Background"));
    // W does not open the group by itself: without F or B it adds nothing.
    if (has(letters, 'W')) items.push_back(item(CTX_WRAP, "&WrapText", true, state.wraps));
  }
  if (has(letters, 'S')) {
    group();
    items.push_back(item(CTX_SAVE, "&SaveToFile"));
  }
  return items;
}
