// The chat window's menu, context-menu and key rules.
#include "chat/chat_window_menu.h"

#include <cstring>

namespace {

// Answered calls and partners that know the privacy levels use Ctrl+A/C/V
// in the window; a plain terminal that this side called gets the codes.
bool window_keys(uint32_t opts) { return (opts & (CF_INCOMING | CF_PRIVACY)) != 0; }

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
