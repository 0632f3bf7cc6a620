// Long paths in short lines: the report, guide and hover lines keep a path's
// start and its end (the file's name) and cut the middle with an ellipsis,
// never silently at the end.
#pragma once
#include <cstddef>
#include <string>

// The code page's ellipsis "…".
extern const char PATH_ELLIPSIS[];

// Widths of a path in the window's guide line.
constexpr size_t GUIDE_PATH_WIDTH = 200;

// The path itself when it has at most `max` bytes, else its start, the
// ellipsis and its end within `max` bytes.
std::string path_cut_middle(const char* path, size_t max);
