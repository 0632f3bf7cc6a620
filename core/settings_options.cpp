// Section "Options" of the settings file for the windows' own keys.
#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_path.h"

namespace {
constexpr int PATH_SIZE = 1024;
}

// Finds the path afresh on each call, so a change of ini_path applies from the next lookup.
// Reading uses settings_file_path, which leaves a missing settings folder unmade.
int settings_get_string(const char* key, const char* def, char* out, int capacity) {
  char path[PATH_SIZE];
  settings_file_path(path, sizeof path);
  return ini_get_string(path, INI_OPTIONS, key, def, out, capacity);
}

int settings_get_int(const char* key, int def) {
  char path[PATH_SIZE];
  settings_file_path(path, sizeof path);
  return ini_get_int(path, INI_OPTIONS, key, def);
}

bool settings_get_struct(const char* key, void* data, int size) {
  char path[PATH_SIZE];
  settings_file_path(path, sizeof path);
  return ini_get_struct(path, INI_OPTIONS, key, data, size);
}

// Uses the path function that first makes a missing settings folder, since the file cannot be
// created without it. settings_save reloads the file before changing its own keys, so a value put
// here survives it unless the key is also one that settings_save writes.
bool settings_put_string(const char* key, const char* value) {
  char path[PATH_SIZE];
  settings_file_path_for_write(path, sizeof path);
  return ini_put_string(path, INI_OPTIONS, key, value);
}

bool settings_put_int(const char* key, int value) {
  char path[PATH_SIZE];
  settings_file_path_for_write(path, sizeof path);
  return ini_put_int(path, INI_OPTIONS, key, value);
}

bool settings_put_struct(const char* key, const void* data, int size) {
  char path[PATH_SIZE];
  settings_file_path_for_write(path, sizeof path);
  return ini_put_struct(path, INI_OPTIONS, key, data, size);
}
