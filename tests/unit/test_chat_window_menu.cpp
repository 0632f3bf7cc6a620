// The chat window's menu state, the panes' context menus and the keys.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chat/chat_window_menu.h"

namespace {

// Indexes the menu state by command id so the tests can ask for one item. A command that the menu
// leaves out makes at() throw, which fails the test instead of passing as a default. emplace keeps
// the first entry if an id comes twice.
std::map<int, ChatMenuItemState> state_of(const ChatMenuInput& in) {
  std::map<int, ChatMenuItemState> m;
  for (const ChatMenuItemState& s : chat_menu_state(in)) m.emplace(s.id, s);
  return m;
}

TEST(ChatMenuState, PlainChatWithThePrivacyCapability) {
  ChatMenuInput in;
  in.opts = CF_PRIVACY;
  // Only the remote bit is set, so the two wrap checks below must differ; code that swapped the
  // panes' bits would fail on both.
  in.wrap_bits = CHAT_WRAP_REMOTE;
  in.focus_local = true;
  in.has_selection = true;
  auto m = state_of(in);
  EXPECT_FALSE(m.at(CMD_LOCAL_WRAP).checked);
  EXPECT_TRUE(m.at(CMD_REMOTE_WRAP).checked);
  EXPECT_TRUE(m.at(CMD_RECORD).enabled);
  EXPECT_TRUE(m.at(CMD_PASTE).enabled);
  EXPECT_TRUE(m.at(CMD_COPY).enabled);
  EXPECT_TRUE(m.at(CMD_REMOTE_SAVE).enabled);
  EXPECT_FALSE(m.at(CMD_ECHO).enabled) << "Echo is for plain Telnet callers";
  for (int id : {CMD_PLAIN + 1, CMD_PLAIN + 2, CMD_PLAIN + 3}) EXPECT_TRUE(m.at(id).enabled) << id;
}

TEST(ChatMenuState, IncomingLevelTwoGreysRemoteCopySaveAndRecording) {
  ChatMenuInput in;
  in.opts = CF_PRIVACY | CF_INCOMING;
  // The incoming level sits in the high four bits and the outgoing one in the low four: 0x20 is
  // incoming 2, outgoing 0, and 0x01 further down is incoming 0, outgoing 1.
  in.levels = 0x20;
  in.focus_local = false;
  in.has_selection = true;
  auto m = state_of(in);
  EXPECT_FALSE(m.at(CMD_COPY).enabled);
  EXPECT_FALSE(m.at(CMD_REMOTE_SAVE).enabled);
  EXPECT_FALSE(m.at(CMD_RECORD).enabled);
  EXPECT_FALSE(m.at(CMD_PASTE).enabled) << "paste goes only into the local pane";
  // The local pane's selection may still be copied.
  in.focus_local = true;
  EXPECT_TRUE(state_of(in).at(CMD_COPY).enabled);
  // An outgoing level alone greys only the recorder.
  in.levels = 0x01;
  in.focus_local = false;
  // The map is a snapshot, so it has to be built again after each change to the input.
  m = state_of(in);
  EXPECT_FALSE(m.at(CMD_RECORD).enabled);
  EXPECT_TRUE(m.at(CMD_COPY).enabled);
  EXPECT_TRUE(m.at(CMD_REMOTE_SAVE).enabled);
}

TEST(ChatMenuState, PlainTelnetCallerGetsEchoAndNoLevels) {
  ChatMenuInput in;
  // Without CF_PRIVACY the level items must all be grey, even though the call is incoming just as
  // in the test above.
  in.opts = CF_INCOMING | CF_ECHO;
  in.has_selection = false;
  in.recording = true;
  in.top_most = true;
  auto m = state_of(in);
  EXPECT_TRUE(m.at(CMD_ECHO).enabled);
  EXPECT_TRUE(m.at(CMD_ECHO).checked);
  EXPECT_TRUE(m.at(CMD_RECORD).checked);
  EXPECT_TRUE(m.at(CMD_STAY_ON_TOP).checked);
  EXPECT_FALSE(m.at(CMD_COPY).enabled) << "nothing selected";
  for (int id : {CMD_PLAIN + 1, CMD_PLAIN + 2, CMD_PLAIN + 3}) EXPECT_FALSE(m.at(id).enabled) << id;
  for (int id : {CMD_PLAIN + 4, CMD_PLAIN + 5}) EXPECT_FALSE(m.at(id).enabled) << "only levels the partner speaks";
}

// The menu as one line: "[160]" a header, "|" a separator, "-" before a grey
// item, "*" before a checked one.
std::string layout(const char* letters, const char* header, const ContextMenuState& s) {
  std::string out;
  for (const ContextMenuItem& i : context_menu_items(letters, header, s)) {
    // The blank goes before each entry except the first, so an expected line has no blank at
    // either end.
    if (!out.empty()) out += ' ';
    if (i.kind == ContextMenuItem::HEADER) out += "[" + std::to_string(i.id) + "]";
    if (i.kind == ContextMenuItem::SEPARATOR) out += "|";
    if (i.kind == ContextMenuItem::ITEM) {
      // The grey sign comes before the check sign, so an item with both would read "-*50087".
      if (!i.enabled) out += "-";
      if (i.checked) out += "*";
      out += std::to_string(i.id);
    }
  }
  return out;
}

TEST(ContextMenu, PanesMenusByLetterCode) {
  // can_undo stays unset here because none of the pane menus below offers an undo item; that flag
  // is covered by the next test.
  ContextMenuState s;
  s.has_selection = true;
  s.clipboard_text = true;
  s.wraps = true;
  struct Case {
    bool local;
    int level;
    const char* header;
    const char* expected;
  } cases[] = {
      {true, 0, "Local", "[160] | 50076 | 50067 50080 | 50065 | 50070 50066 *50087 | 50083"},
      {false, 0, "Remote", "[161] | 50076 | 50067 | 50065 | 50070 50066 *50087 | 50083"},
      // Scrambled text: no Copy, Select All or SaveToFile.
      {false, 2, "Remote", "[161] | 50076 | 50070 50066 *50087"},
  };
  // Runs both steps together: pane and level give the letters, and letters with header and state
  // give the items. A wrong letter and a wrong item therefore both show up as a differing line.
  for (const Case& c : cases)
    EXPECT_EQ(layout(chat_context_letters(c.local, c.level), c.header, s), c.expected) << c.header << c.level;
}

TEST(ContextMenu, GreyingFollowsThePane) {
  ContextMenuState s;  // nothing to undo, no selection, no clipboard text, no wrapping
  // The letters choose the items but not their order: T comes first in "TUCPAD", yet its item
  // 50084 follows 50085, which belongs to U. Item 50065 stays enabled because it needs no
  // selection.
  EXPECT_EQ(layout("TUCPAD", "MessageLog", s), "[162] | -50085 | -50084 -50067 -50080 -50068 | 50065");
  s.can_undo = true;
  s.has_selection = true;
  EXPECT_EQ(layout("UTD", "MessageLog", s), "[162] | 50085 | 50084 50068");
  // Without a known header the first group has no separator before it.
  EXPECT_EQ(layout("S", "Other", s), "50083");
  EXPECT_EQ(context_menu_bitmap("Local"), 160);
  EXPECT_EQ(context_menu_bitmap("Remote"), 161);
  EXPECT_EQ(context_menu_bitmap("MessageLog"), 162);
}

TEST(ChatKeys, BytesAndWindowKeysByCallKind) {
  ChatKey a = chat_key_for_char('a', CF_PRIVACY);
  EXPECT_EQ(a.action, CHAT_KEY_SEND);
  // The bytes are read by length, so the test doesn't depend on a terminating zero.
  EXPECT_EQ(std::string(a.bytes, a.length), "a");
  EXPECT_TRUE(a.show);
  ChatKey enter = chat_key_for_char(0x0d, 0);
  EXPECT_EQ(std::string(enter.bytes, enter.length), "\r\n");
  ChatKey esc = chat_key_for_char(0x1b, 0);
  // 0xff 0xf6 is Telnet's IAC AYT, the two-byte Are-You-There command.
  EXPECT_EQ(std::string(esc.bytes, esc.length), "\xff\xf6");
  EXPECT_FALSE(esc.show) << "Are-you-there is not shown here";
  ChatKey del = chat_key_delete();
  EXPECT_EQ(std::string(del.bytes, del.length), "\b");

  struct Case {
    unsigned char c;
    ChatKeyAction window;
  } cases[] = {{0x01, CHAT_KEY_SELECT_ALL}, {0x03, CHAT_KEY_COPY}, {0x16, CHAT_KEY_PASTE}};
  for (const Case& c : cases) {
    EXPECT_EQ(chat_key_for_char(c.c, CF_INCOMING).action, c.window) << int(c.c);
    EXPECT_EQ(chat_key_for_char(c.c, CF_PRIVACY).action, c.window) << int(c.c);
    // A plain peer that this side called gets the control code itself.
    ChatKey sent = chat_key_for_char(c.c, 0);
    EXPECT_EQ(sent.action, CHAT_KEY_SEND);
    EXPECT_EQ(sent.length, 1);
    EXPECT_EQ(static_cast<unsigned char>(sent.bytes[0]), c.c);
    EXPECT_TRUE(sent.show);
  }
}

}  // namespace
