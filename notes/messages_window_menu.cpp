/*
 * Translates the id of a chosen context-menu item into the window's own Edit command, so that
 * edit_command serves both menus; other ids give 0.
 */
#include "notes/messages_window_menu.h"

#include "core/context_menu.h"
#include "notes/messages_ids.h"

int pane_menu_command(int chosen) {
  switch (chosen) {
    case CTX_UNDO:
      return MESG_CMD_UNDO;
    case CTX_CUT:
      return MESG_CMD_CUT;
    case CTX_COPY:
      return MESG_CMD_COPY;
    case CTX_PASTE:
      return MESG_CMD_PASTE;
    case CTX_DELETE:
      return MESG_CMD_DELETE;
    case CTX_SELECT_ALL:
      return MESG_CMD_SELECT_ALL;
    default:
      return 0;
  }
}
