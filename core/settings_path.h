// Where the settings file lives.
#pragma once

// True when `name` names a folder of its own (a separator or a drive letter).
bool settings_name_has_folder(const char* name);

// settings_file_path, and creates the settings folder when the file lives in
// the application-data folder and the folder is missing.
void settings_file_path_for_write(char* out, int capacity);
