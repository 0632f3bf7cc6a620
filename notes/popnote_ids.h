// Ids of the popnote window: its commands (system menu items and keys) and
// its edit control. Plain defines so that resource scripts can read them too.
#pragma once

#define NOTE_CMD_REPLY 40000
#define NOTE_CMD_QUICK_REPLY 40001
#define NOTE_CMD_SAVE 40002
#define NOTE_CMD_WRAP 40003
#define NOTE_CMD_INDENT 40004
#define NOTE_CMD_UNINDENT 40005
#define NOTE_CMD_KILL_INDENT 40006

// The note's only child, the edit control that holds its text.
#define NOTE_EDIT_ID 1000

// Help shown on F1 in a note.
#define NOTE_HELP_ID 12347
