// The Messages pane's context menu "TUCPAD": order, groups and greying.
#include <gtest/gtest.h>

#include <string>

#include "notes/messages_ids.h"
#include "notes/messages_window_menu.h"

namespace {

std::string layout(const std::vector<PaneMenuItem>& items) {
  std::string out;
  for (const PaneMenuItem& item : items) {
    if (!out.empty()) out += ",";
    out += item.separator ? std::string("-") : std::string(item.text) + (item.enabled ? "" : "(grey)");
  }
  return out;
}

}  // namespace

TEST(MessagesMenu, GroupsInOrderWithGreying) {
  struct Case {
    PaneMenuState state;
    const char* expected;
  } cases[] = {
      {{false, false, false}, "-,&Undo(grey),-,Cu&t(grey),&Copy(grey),&Paste(grey),&Delete(grey),-,Select &All"},
      {{true, true, true}, "-,&Undo,-,Cu&t,&Copy,&Paste,&Delete,-,Select &All"},
      {{false, false, true}, "-,&Undo(grey),-,Cu&t(grey),&Copy(grey),&Paste,&Delete(grey),-,Select &All"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout(pane_menu_items("TUCPAD", c.state)), c.expected);
  EXPECT_EQ(layout(pane_menu_items("CA", {true, true, true})), "-,&Copy,-,Select &All");
}

TEST(MessagesMenu, ChosenItemsBecomeEditCommands) {
  struct {
    int chosen, command;
  } cases[] = {{PANE_CMD_UNDO, MESG_CMD_UNDO},   {PANE_CMD_CUT, MESG_CMD_CUT},
               {PANE_CMD_COPY, MESG_CMD_COPY},   {PANE_CMD_PASTE, MESG_CMD_PASTE},
               {PANE_CMD_DELETE, MESG_CMD_DELETE}, {PANE_CMD_SELECT_ALL, MESG_CMD_SELECT_ALL},
               {0, 0},                           {MESG_CMD_SAVE, 0}};
  for (auto c : cases) EXPECT_EQ(pane_menu_command(c.chosen), c.command) << c.chosen;
  for (const PaneMenuItem& item : pane_menu_items("TUCPAD", {}))
    if (!item.separator) {
      EXPECT_NE(pane_menu_command(item.id), 0) << item.text;
    }
}
