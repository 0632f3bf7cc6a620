// The popnote windows of the main thread: class "Vesk:note", each holding one
// edit control. Windows-only header: include it from *_win.cpp files.
#pragma once
#include <windows.h>

#include <string>

#include "notes/popnote_ids.h"

// Creates a note window with a title and a text, owned by `owner` (none for
// the main thread's notes), top-most when asked. Null when it cannot be made.
HWND note_create(HWND owner, const char* title, const char* text, bool topmost);

// Appends one note to the kept-popnotes file; true when there was nothing to
// write or it was written.
bool notes_keep_one(HWND note);
// Reopens the notes of the kept-popnotes file and deletes the file.
void notes_restore(HWND owner);

// The note commands (NOTE_CMD_*), also reached by the note's keys.
void note_command(HWND note, int command);
void note_quote(HWND note, int kind);
void note_reply(HWND note, int kind);  // 0 reply, 3 quick reply (then the note closes)
void note_save(HWND note);
void note_wrap(HWND note);

// Pieces shared by the note's files.
HWND note_edit(HWND note);
std::string note_edit_text(HWND edit);
// A new edit control for a note, wrapping lines or not, at a place in its client area.
HWND note_make_edit(HWND note, bool wrap, const RECT& place);

// Words of a note window.
constexpr int NOTE_WORD_NUMBER = 0;       // open notes just after this one was made
constexpr int NOTE_WORD_MENU = 1;         // its system menu
constexpr int NOTE_WORD_AUTO_INDENT = 2;  // 1 once the first keystroke quoted the note
LONG_PTR note_word(HWND note, int word);
void note_set_word(HWND note, int word, LONG_PTR value);
