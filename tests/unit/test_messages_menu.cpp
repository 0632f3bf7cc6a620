// The Messages pane's context menu "TUCPAD": order, groups and greying.
#include <gtest/gtest.h>

#include <string>

#include "core/context_menu.h"
#include "notes/messages_ids.h"
#include "notes/messages_window_menu.h"

namespace {

// The items after the header bitmap.
std::string layout(const std::vector<ContextMenuItem>& items) {
  // Flattens a menu into one comparable string: items joined by commas, "-" for a separator,
  // "(grey)" after a disabled item. Since the header is skipped, an expected text begins with the
  // separator that follows it.
  std::string out;
  for (const ContextMenuItem& item : items) {
    if (item.kind == ContextMenuItem::HEADER) continue;
    if (!out.empty()) out += ",";
    out += item.kind == ContextMenuItem::SEPARATOR ? std::string("-")
                                                   : std::string(item.text) + (item.enabled ? "" : "(grey)");
  }
  return out;
}

ContextMenuState state(bool undo, bool selection, bool clipboard) {
  ContextMenuState s;
  s.can_undo = undo;
  s.has_selection = selection;
  s.clipboard_text = clipboard;
  return s;
}

std::vector<ContextMenuItem> messages_menu(const char* letters, const ContextMenuState& s) {
  return context_menu_items(letters, MESSAGES_PANE_HEADER, s);
}

}  // namespace

TEST(MessagesMenu, GroupsInOrderWithGreying) {
  // The third state shows that clipboard text alone enables Paste and nothing else that was grey.
  // Select All stays enabled in all three states.
  struct Case {
    ContextMenuState state;
    const char* expected;
  } cases[] = {
      {state(false, false, false), "-,&Undo(grey),-,Cu&t(grey),&Copy(grey),&Paste(grey),&Delete(grey),-,Select &All"},
      {state(true, true, true), "-,&Undo,-,Cu&t,&Copy,&Paste,&Delete,-,Select &All"},
      {state(false, false, true), "-,&Undo(grey),-,Cu&t(grey),&Copy(grey),&Paste,&Delete(grey),-,Select &All"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout(messages_menu(MESSAGES_PANE_LETTERS, c.state)), c.expected);
  // The letters choose the groups. A group without items brings no separator, so no two separators
  // meet.
  EXPECT_EQ(layout(messages_menu("CA", state(true, true, true))), "-,&Copy,-,Select &All");
}

TEST(MessagesMenu, ChosenItemsBecomeEditCommands) {
  // Both 0 and an id that is not one of the menu's choices, such as MESG_CMD_SAVE, give 0, meaning
  // no command.
  struct {
    int chosen, command;
  } cases[] = {{CTX_UNDO, MESG_CMD_UNDO},
               {CTX_CUT, MESG_CMD_CUT},
               {CTX_COPY, MESG_CMD_COPY},
               {CTX_PASTE, MESG_CMD_PASTE},
               {CTX_DELETE, MESG_CMD_DELETE},
               {CTX_SELECT_ALL, MESG_CMD_SELECT_ALL},
               {0, 0},
               {MESG_CMD_SAVE, 0}};
  for (auto c : cases) EXPECT_EQ(pane_menu_command(c.chosen), c.command) << c.chosen;
  // Walks the real menu, so an item added through MESSAGES_PANE_LETTERS without a matching command
  // fails here.
  for (const ContextMenuItem& item : messages_menu(MESSAGES_PANE_LETTERS, ContextMenuState{}))
    if (item.kind == ContextMenuItem::ITEM) {
      EXPECT_NE(pane_menu_command(item.id), 0) << item.text;
    }
}
