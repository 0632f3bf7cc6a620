// Paths as texts: the file transfer keeps them in UTF-8 (every name has a
// form there), the windows show them in the code page, and the report, guide
// and hover lines keep a path's start and its end (the file's name) and cut
// the middle with an ellipsis, never silently at the end.
#pragma once
#include <cstddef>
#include <string>

// The code page's ellipsis "…".
extern const char PATH_ELLIPSIS[];

// Widths of a path in the window's guide line.
constexpr size_t GUIDE_PATH_WIDTH = 200;

// A UTF-8 path as the windows show it: in the code page, "?" for the letters
// it lacks.
std::string path_shown(const char* path);

// The shown path itself when it has at most `max` bytes, else its start, the
// ellipsis and its end within `max` bytes.
std::string path_cut_middle(const char* path, size_t max);

// True when the bytes are strict UTF-8: no overlong form, no halves of UTF-16
// pairs, nothing beyond U+10FFFF.
bool path_is_utf8(const char* text, size_t length);

// The UTF-16 units of a UTF-8 text: what the file systems' limits count.
size_t path_wide_length(const char* text, size_t length);
