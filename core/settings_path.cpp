// The settings file's full name: ini_path as it is when it names a folder,
// else inside the application-data folder.
#include "core/settings_path.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/settings.h"
#include "platform/sys.h"

bool settings_name_has_folder(const char* name) {
  if (!name) return false;
  if (strchr(name, '\\') || strchr(name, '/')) return true;
  // "C:Vesk.ini" is relative to drive C's folder, still a folder of its own.
  return ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
}

namespace {
void copy_text(char* out, int capacity, const char* text) {
  if (capacity <= 0) return;
  snprintf(out, static_cast<size_t>(capacity), "%s", text);
}

// The folder part of the settings path, or false when there is none to make.
bool settings_folder(char* folder, int capacity) {
  if (settings_name_has_folder(ini_path)) return false;
  return sys_app_folder(folder, capacity) && folder[0];
}
}  // namespace

void settings_file_path(char* out, int capacity) {
  if (!out || capacity <= 0) return;
  char folder[261];
  if (!settings_folder(folder, sizeof folder)) {
    copy_text(out, capacity, ini_path);
    return;
  }
  int n = snprintf(out, static_cast<size_t>(capacity), "%s%s", folder, ini_path);
  // A path that does not fit would name some other file: use the plain name.
  if (n < 0 || n >= capacity) copy_text(out, capacity, ini_path);
}

void settings_file_path_for_write(char* out, int capacity) {
  char folder[261];
  if (settings_folder(folder, sizeof folder)) sys_make_folders(folder);
  settings_file_path(out, capacity);
}
