// The kept-popnotes file: the notes still open at a program end, read back
// at the next start. Per note: a line "<length>,<title>\r\n", exactly
// <length> characters of text (any bytes), then "\r\n".
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// The longest line (and title) read or written.
constexpr size_t NOTE_LINE_LIMIT = 32767;

// One note as it stands in the file.
std::string note_keep_entry(const char* title, const char* text, size_t length);

// Appends one note to the file (binary). Nothing happens with an empty path;
// false when the file cannot be opened or written in full.
bool note_keep_append(const char* path, const char* title, const char* text, size_t length);

// Called once per note found, in file order.
using NoteFound = std::function<void(const std::string& title, const std::string& text)>;

// Reads the notes of a file's contents. Blank lines ("\r\n") and lines that
// are no note header are skipped; a header with a length outside 0..32,767
// is no header (nor is a line without its LF). A text cut short by the end of the file is handed on with
// what is there. Returns the number of notes found.
int note_keep_parse(const std::string& contents, const NoteFound& found);

// Reads the file, hands on each note, then deletes the file (the notes are
// written again at the next program end). Nothing happens with an empty
// path or a file that cannot be opened; returns the number of notes found.
int note_keep_restore(const char* path, const NoteFound& found);
