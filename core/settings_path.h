// Where the settings file lives, and the few file operations that differ
// between Windows and POSIX (settings_path_win.cpp, settings_path_posix.cpp).
#pragma once

// The folder that holds a settings file named without a folder, ending in a
// path separator: the user's application-data folder plus "Vesk\" on Windows;
// $VESK_APPDATA or else $HOME/.config/Vesk/ natively. False (and "") when the
// platform gives none; the name is then used as it is.
bool settings_app_folder(char* out, int capacity);

// Creates `folder` and any missing parents; true when it exists afterwards.
bool settings_make_folder(const char* folder);

// Puts file `from` in the place of `to`, replacing it in one step.
bool settings_replace_file(const char* from, const char* to);

// True when `name` names a folder of its own (a separator or a drive letter).
bool settings_name_has_folder(const char* name);

// settings_file_path, and creates the settings folder when the file lives in
// the application-data folder and the folder is missing.
void settings_file_path_for_write(char* out, int capacity);
