// Quoting a popnote's text: indent, unindent and kill indent as plain text
// transforms, so that the note window only swaps the result in.
#pragma once
#include <cstddef>
#include <string>

// Kinds of quoting (also the order of the note's commands).
constexpr int NOTE_INDENT = 1;       // ">" before every line
constexpr int NOTE_KILL_INDENT = 2;  // drop the most deeply quoted lines
constexpr int NOTE_UNINDENT = 3;     // one ">" less on every line

// The most text a note holds.
constexpr size_t NOTE_TEXT_LIMIT = 32767;

// Quotes `text` by `kind` into `out`. Lines end at LF (a CR before it stays
// with its line). Returns false, leaving `out` alone, when there is nothing
// to do: an indent that would not fit the note, a kill indent on text quoted
// less than twice, an unindent of unquoted text, or an unknown kind.
bool note_quote_text(int kind, const std::string& text, std::string* out);

// The number of lines (counted by LF) before offset `pos` of `text`.
size_t note_line_of(const std::string& text, size_t pos);

// The offset where line `line` of `text` starts (the text's length when it
// has fewer lines).
size_t note_line_start(const std::string& text, size_t line);
