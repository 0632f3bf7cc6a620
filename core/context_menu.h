// The letter-coded context menu of the text panes (the chat panes and the
// Messages window): which items a letter code asks for, in which groups, and
// which are grey. The menu itself is shown by context_menu_track
// (core/context_menu_win.h).
//
// Letters: L Clear Screen; U Undo; T Cut, C Copy, P Paste, D Delete; A Select
// All; F Font, B Background, with W WrapText; S SaveToFile.
#pragma once
#include <vector>

constexpr int CTX_CLEAR = 50076;
constexpr int CTX_UNDO = 50085;
constexpr int CTX_CUT = 50084;
constexpr int CTX_COPY = 50067;
constexpr int CTX_PASTE = 50080;
constexpr int CTX_DELETE = 50068;
constexpr int CTX_SELECT_ALL = 50065;
constexpr int CTX_FONT = 50070;
constexpr int CTX_BACKGROUND = 50066;
constexpr int CTX_WRAP = 50087;
constexpr int CTX_SAVE = 50083;

struct ContextMenuState {
  bool can_undo = false;
  bool has_selection = false;
  bool clipboard_text = false;
  bool wraps = false;
};

struct ContextMenuItem {
  enum Kind { HEADER, SEPARATOR, ITEM } kind;
  int id;            // the command, or the header's bitmap
  const char* text;  // items only
  bool enabled;
  bool checked;
};

// The header bitmap of a header name ("Local" 160, "Remote" 161,
// "MessageLog" 162), 0 for any other.
int context_menu_bitmap(const char* header);

// The items in menu order: the header, then the groups that the letters ask
// for (L; U; T C P D; A; F B with W; S), a separator before each group.
std::vector<ContextMenuItem> context_menu_items(const char* letters, const char* header, const ContextMenuState& state);
