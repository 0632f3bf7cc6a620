// Resource ids of the Messages window (menu 901) and its pane's context menu,
// shared by notes.rc and the code.
#pragma once

#define MESG_MENU 901
#define MESG_CMD_EDIT 40067
#define MESG_CMD_REVERT 40056
#define MESG_CMD_SAVE 57603
#define MESG_CMD_EXIT 40043
#define MESG_CMD_UNDO 57643
#define MESG_CMD_CUT 57635
#define MESG_CMD_COPY 57634
#define MESG_CMD_PASTE 57637
#define MESG_CMD_DELETE 40047
#define MESG_CMD_SELECT_ALL 40041
#define MESG_CMD_ABOUT 40016

// The pane's context menu (the same ids as the chat panes' menu).
