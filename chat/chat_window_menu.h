// Rules behind the chat window's menus and keys: which items of menu 900 are
// grey or checked, the items of a pane's context menu from its letter code,
// and what a typed character does by the kind of call.
#pragma once
#include <cstdint>
#include <vector>

#include "chat/chat_ids.h"
#include "core/call_record.h"
#include "core/context_menu.h"

// Wrap bits of the window (as in ClientWrap).
constexpr int CHAT_WRAP_LOCAL = 1;
constexpr int CHAT_WRAP_REMOTE = 2;

struct ChatMenuInput {
  uint32_t opts = 0;    // the call's flags
  uint32_t levels = 0;  // the low byte of fcnt
  int wrap_bits = 0;
  bool focus_local = false;    // the focused pane is the local one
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
