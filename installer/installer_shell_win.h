// The shell services vesk-install uses: special folders, the folder chooser
// and shortcuts.
#pragma once
#include <windows.h>

#include <cstddef>

// A special folder's path (CSIDL_APPDATA, CSIDL_STARTUP, CSIDL_PROGRAMS);
// false, with `out` empty, when the system has none.
bool shell_special_folder(int csidl, char* out, size_t capacity);

// The shell's folder chooser; true with the chosen folder (ending in a
// backslash) in `out`.
bool shell_choose_folder(HWND owner, char* out, size_t capacity);

// Writes a shortcut at `link` to `target` with `arguments`, started minimised
// without activation in `folder`, described "Vesk Client Server", with the
// target's first icon. False when any step fails.
bool shell_make_shortcut(const char* link, const char* target, const char* arguments, const char* folder);
