// What a popnote's Reply and SaveToFile work out before they touch a window:
// the reply's target and the proposed file of a saved note.
#pragma once
#include <cstddef>

#include "core/call_record.h"

// The longest caret line that the reply looks at for an "X-Vesk:" line.
constexpr size_t NOTE_REPLY_LINE = 252;

// The reply's target: from a caret line "X-Vesk: a.b.c.d word" the word after
// the address, else the note's title. Copies at most capacity - 1 characters;
// returns the length copied.
size_t note_reply_target(const char* caret_line, const char* title, char* out, size_t capacity);

// The request of a Reply (kind 0, the open-connection dialog with the text)
// or a Quick Reply (kind 3, sent as a popnote at once): the note's whole text
// to the target of the caret line. Null when memory is short.
CallRequest* note_reply_request(int kind, const char* caret_line, const char* title, const char* text);

// The file proposed when a note is saved: "note_<title>.txt" in the folder of
// the messages file (up to its last backslash; "C:\TMP" without one). The
// title is cut at its first ":" or "+", and characters that a file name
// cannot hold ("\/:*?"<>|" and control characters) become "_", so that a
// sender's name never leads the picker into another folder. False when the
// path does not fit.
bool note_save_path(const char* messages_file, const char* title, char* out, size_t capacity);
