// Files under paths of any length the file system holds (up to 32,767
// characters, a component up to 255), for the file transfer: on Windows the
// wide file APIs with the \\?\ form, which turns off the system's own clean-up
// of names (trailing dots and blanks, device names, "/" for "\"), so callers
// hand in only paths whose names they have made safe. Paths here are UTF-8,
// so that every name the file system holds has a form; the windows, the
// settings and older peers speak the process's code page, and the two
// conversions below stand between them. Failures keep the system's error
// number (lp_last_error), which lp_error_text puts in words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/sys.h"

// The longest path and component the file systems take.
constexpr size_t LP_PATH_MAX = 32767 - 8;  // room for the \\?\UNC\ form and the NUL
constexpr size_t LP_NAME_MAX = 255;

// Opens a file ("rb", "wb", "r+b", "ab"); nullptr on failure.
FILE* lp_fopen(const char* path, const char* mode);

// Moves an open file's position to `offset` from its start (past 4 GiB too).
bool lp_seek(FILE* file, uint64_t offset);

// A file written without the C library in between, so that a failure keeps
// the system's own error (a full disk says so).
struct LpFile;
LpFile* lp_open_write(const char* path);  // the file emptied, or made
// The file kept and written at its end, or made; made hidden when asked (a
// partial file beside its target).
LpFile* lp_open_append(const char* path, bool hidden);
bool lp_write(LpFile* file, const void* data, size_t length);
bool lp_close(LpFile* file);  // false when the last of it could not be written

SysPathKind lp_path_kind(const char* path);

// Size in bytes and modification time (seconds since 1970); false when it cannot be seen.
bool lp_file_info(const char* path, long long* size, time_t* modified);

// Makes every folder on the way to the file `path` names (not the file).
// False with the failing folder in `failed` (capacity bytes).
bool lp_make_folders_for(const char* path, char* failed, size_t capacity);

// Creates a new, empty, unique file in `folder` (ending in a separator or
// not) with `prefix` and `suffix` around a number; its path goes to `out`.
bool lp_create_unique(const char* folder, const char* prefix, const char* suffix, char* out, size_t capacity);

// Puts `from` in the place of `to`, replacing it in one step.
bool lp_replace(const char* from, const char* to);

// Sets the modification time (seconds since 1970) and clears the hidden
// attribute, before a partial file takes its target's place.
bool lp_set_plain(const char* path, time_t modified);
bool lp_remove(const char* path);

// Calls visit for each entry of a folder (not "." and ".."); false when it
// cannot be listed. Names come in UTF-8; one that has no UTF-8 form (a lone
// half of a UTF-16 pair) is handed with `representable` false.
bool lp_scan_folder(const char* folder, void (*visit)(void* arg, const char* name, bool representable), void* arg);

// A text of the process's code page in UTF-8 (always possible).
std::string lp_from_code_page(const char* text);
// A UTF-8 text in the process's code page: false when letters had no place in
// it (or the text is no UTF-8); "?" then stands for them in `out`. Natively the
// code page is Windows-1252, a Western system's.
bool lp_to_code_page(const char* text, std::string* out);

// The error of the last failed call here, and its words.
int lp_last_error();
const char* lp_error_text(int error, char* out, size_t capacity);
