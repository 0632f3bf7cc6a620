// The chat window's menu, context-menu and key rules.
#include "chat/chat_window_menu.h"

#include <cstring>

namespace {

bool has(const char* letters, char c) { return letters && c && strchr(letters, c) != nullptr; }

bool has_any(const char* letters, const char* which) {
  for (; *which; ++which)
    if (has(letters, *which)) return true;
  return false;
}

// Answered calls and partners that know the privacy levels use Ctrl+A/C/V
// in the window; a plain terminal that this side called gets the codes.
bool window_keys(uint32_t opts) { return (opts & (CF_INCOMING | CF_PRIVACY)) != 0; }

ContextMenuItem item(int id, const char* text, bool enabled = true, bool checked = false) {
  return ContextMenuItem{ContextMenuItem::ITEM, id, text, enabled, checked};
}

}  // namespace

bool chat_echo_allowed(uint32_t opts) { return (opts & CF_INCOMING) && !(opts & CF_PRIVACY); }

std::vector<ChatMenuItemState> chat_menu_state(const ChatMenuInput& in) {
  const int level_in = static_cast<int>((in.levels >> 4) & 0x0f);
  const bool privacy = (in.opts & CF_PRIVACY) != 0;
  std::vector<ChatMenuItemState> s;
  s.push_back({CMD_LOCAL_WRAP, true, (in.wrap_bits & CHAT_WRAP_LOCAL) != 0});
  s.push_back({CMD_REMOTE_WRAP, true, (in.wrap_bits & CHAT_WRAP_REMOTE) != 0});
  s.push_back({CMD_RECORD, (in.levels & 0xff) == 0, in.recording});
  s.push_back({CMD_PASTE, in.focus_local, false});
  s.push_back({CMD_COPY, in.has_selection && (in.focus_local || level_in == 0), false});
  s.push_back({CMD_REMOTE_SAVE, level_in == 0, false});
  s.push_back({CMD_ECHO, chat_echo_allowed(in.opts), (in.opts & CF_ECHO) != 0});
  s.push_back({CMD_STAY_ON_TOP, true, in.top_most});
  // Only the levels the partner can speak: none above plain text without the
  // privacy capability (Level4 and Level5 fall back to 3 with it).
  for (int id = CMD_PLAIN + 1; id <= CMD_LEVEL5; ++id) s.push_back({id, privacy, false});
  return s;
}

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
    if (has(letters, 'W')) items.push_back(item(CTX_WRAP, "&WrapText", true, state.wraps));
  }
  if (has(letters, 'S')) {
    group();
    items.push_back(item(CTX_SAVE, "&SaveToFile"));
  }
  return items;
}

const char* chat_context_letters(bool local, int incoming_level) {
  if (local) return "CPAFBSLW";
  return incoming_level > 0 ? "FBLW" : "CFABSLW";
}

ChatKey chat_key_for_char(unsigned char c, uint32_t opts) {
  ChatKey k{CHAT_KEY_SEND, {static_cast<char>(c), 0}, 1, true};
  switch (c) {
    case 0x0d:  // Enter
      k.bytes[1] = 0x0a;
      k.length = 2;
      return k;
    case 0x1b:  // Esc: "are you there?" for the partner, nothing here
      k.bytes[0] = static_cast<char>(0xff);
      k.bytes[1] = static_cast<char>(0xf6);
      k.length = 2;
      k.show = false;
      return k;
    case 0x01:
      if (window_keys(opts)) k.action = CHAT_KEY_SELECT_ALL;
      return k;
    case 0x03:
      if (window_keys(opts)) k.action = CHAT_KEY_COPY;
      return k;
    case 0x16:
      if (window_keys(opts)) k.action = CHAT_KEY_PASTE;
      return k;
  }
  return k;
}

ChatKey chat_key_delete() { return ChatKey{CHAT_KEY_SEND, {0x08, 0}, 1, true}; }
