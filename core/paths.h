// Making sure that the folders of a file path exist.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr size_t PATH_LIMIT = 260;

// The length of a path's root part, which is taken over unchanged: "C:\" (or
// "C:/"), "\\server\share\" (either kind of slash), or a single leading slash.
// 0 for a relative path. `separator` receives the slash that ends the root
// part, or '/' for a relative path; it may be null.
size_t path_root_length(const char* path, char* separator);

// Makes sure that every folder of a file path exists; the last component is
// a file name and is not made. With `create` missing folders are made.
// Returns 1 when all exist or were made, else 0; a file in the way or a
// folder that cannot be made is reported to the user.
int make_path(const char* path, int create);

// Opens a data file (fopen's mode), making its folders first when they are
// missing (a fresh machine has none of the default data folders). Quietly:
// answering threads write the log and the messages, and a caller must never
// wait for a box on this side's screen. nullptr when it cannot be opened.
FILE* open_making_folders(const char* path, const char* mode);
