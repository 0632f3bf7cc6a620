// Rules behind the chat window's menus and keys: which items of menu 900 are
// grey or checked, the items of a pane's context menu from its letter code,
// and what a typed character does by the kind of call.
#pragma once
#include <cstdint>
#include <vector>

#include "core/call_record.h"

// Commands of menu 900.
constexpr int CMD_SEND_FILES = 40061;
constexpr int CMD_SEND_DIRECTORY = 40062;
constexpr int CMD_DISCONNECT = 40038;
constexpr int CMD_EXIT = 40017;
constexpr int CMD_COPY = 57634;
constexpr int CMD_PASTE = 57637;
constexpr int CMD_SELECT_ALL = 40041;
constexpr int CMD_LOCAL_CLEAR = 40039;
constexpr int CMD_LOCAL_FONT = 40033;
constexpr int CMD_REMOTE_FONT = 40036;
constexpr int CMD_LOCAL_BACKGROUND = 40034;
constexpr int CMD_REMOTE_BACKGROUND = 40037;
constexpr int CMD_LOCAL_WRAP = 40064;
constexpr int CMD_REMOTE_WRAP = 40065;
constexpr int CMD_LOCAL_SAVE = 40032;
constexpr int CMD_REMOTE_SAVE = 40035;
constexpr int CMD_REMOTE_CLEAR = 40040;
constexpr int CMD_ECHO = 40023;
constexpr int CMD_SAVE_SETTINGS = 40018;
constexpr int CMD_STAY_ON_TOP = 40019;
constexpr int CMD_ADDRESS_BOOK = 40080;
constexpr int CMD_WEB_PAGE = 40081;
constexpr int CMD_CALL_TIME = 40082;
constexpr int CMD_RECORD = 40083;
constexpr int CMD_PLAIN = 40084;  // Level1..Level5 follow: 40085..40089
constexpr int CMD_LEVEL5 = 40089;
constexpr int CMD_RESYNCH = 40094;
constexpr int CMD_ABOUT = 40016;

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
