// Resource ids of the Log window (menu 902), shared by log.rc and the code.
#pragma once

#define LOG_MENU 902
#define LOG_CMD_EDIT 40067
#define LOG_CMD_REVERT 40056
#define LOG_CMD_SAVE 57603
#define LOG_CMD_EXIT 40043
#define LOG_CMD_VIEW_ALL 40050
#define LOG_CMD_VIEW_INCOMING 40054
#define LOG_CMD_VIEW_CHAT 40051
#define LOG_CMD_VIEW_FILES 40053
#define LOG_CMD_VIEW_MESSAGES 40052
#define LOG_CMD_VIEW_POPNOTES 40063
#define LOG_CMD_VIEW_TEXT 40057
#define LOG_CMD_VIEW_WWW 40074
#define LOG_CMD_ABOUT 40016
