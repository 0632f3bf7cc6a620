// Listing the entries of one folder, hidden and system ones included (the
// platform's part of building a file list), at any depth of path.
#pragma once

// The separator this platform puts between a folder and an entry name.
extern const char FOLDER_SEPARATOR;

// Calls visit(arg, name, representable) for every entry of the folder except
// "." and ".."; `representable` is false for a name the code page cannot
// hold. False when the folder cannot be listed.
bool folder_scan(const char* folder, void (*visit)(void* arg, const char* name, bool representable), void* arg);
