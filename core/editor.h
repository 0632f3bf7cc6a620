// Opening a file in the user's editor.
#pragma once
#include <cstddef>

#include "core/globals.h"

constexpr size_t EDITOR_COMMAND_LIMIT = 519;

// The editor to use: $VISUAL, else $EDITOR, else "notepad" (empty values count as unset).
const char* editor_program();

// Builds the command line "editor file" (the file name quoted when it holds a
// blank, so that it reaches the editor whole). Returns its length, or 0 when
// it would exceed 519 characters or the capacity.
size_t editor_command(const char* editor, const char* file, char* out, size_t capacity);

// Opens `file` in the user's editor and waits for it to end; without a file
// name shows the tip text 15313 instead.
void edit_external(UiWindow owner, const char* file);
