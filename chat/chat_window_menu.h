// Rules behind the chat window's menus and keys: which items of menu 900 are
// grey or checked, the items of a pane's context menu from its letter code,
// and what a typed character does by the kind of call.
#pragma once
#include <cstdint>
#include <vector>

#include "chat/chat_ids.h"
#include "core/call_record.h"

// Wrap bits of the window (as in ClientWrap).
constexpr int CHAT_WRAP_LOCAL = 1;
constexpr int CHAT_WRAP_REMOTE = 2;

struct ChatMenuInput {
  uint32_t opts = 0;     // the call's flags
  uint32_t levels = 0;   // the low byte of fcnt
  int wrap_bits = 0;
  bool focus_local = false;  // the focused pane is the local one
  bool has_selection = false;  // in the focused pane
  bool recording = false;
  bool top_most = false;
};

struct ChatMenuItemState {
  int id;
  bool enabled;
  bool checked;
};

// Every item of menu 900 whose state depends on the chat, as it should be
// each time the menu opens.
std::vector<ChatMenuItemState> chat_menu_state(const ChatMenuInput& in);

// The Echo item serves a plain Telnet client that called in.
bool chat_echo_allowed(uint32_t opts);

// Context menus of the panes ("context_menu").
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
std::vector<ContextMenuItem> context_menu_items(const char* letters, const char* header,
                                                const ContextMenuState& state);

// The letter codes of the two panes; the remote pane offers less while the
// partner's text comes scrambled.
const char* chat_context_letters(bool local, int incoming_level);

// What a character typed into a pane does.
enum ChatKeyAction {
  CHAT_KEY_SEND,        // send `bytes` (and show them, except Esc's)
  CHAT_KEY_SELECT_ALL,  // in the focused pane, nothing sent
  CHAT_KEY_COPY,        // from the focused pane, nothing sent
  CHAT_KEY_PASTE,       // into the local pane (and so to the partner)
};

struct ChatKey {
  ChatKeyAction action;
  char bytes[2];
  int length;
  bool show;
};

// A character code (as the keyboard layout gives it) on a call with these flags.
ChatKey chat_key_for_char(unsigned char c, uint32_t opts);
// The Delete key: a backspace.
ChatKey chat_key_delete();
