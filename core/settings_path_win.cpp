// The settings folder and file operations on Windows.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "core/settings_path.h"

bool settings_app_folder(char* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = '\0';
  char appdata[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appdata) != S_OK || !appdata[0])
    return false;
  size_t len = strlen(appdata);
  int n = snprintf(out, static_cast<size_t>(capacity), "%s%sVesk\\", appdata, appdata[len - 1] == '\\' ? "" : "\\");
  if (n < 0 || n >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}

static bool is_folder(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool settings_make_folder(const char* folder) {
  if (!folder || !folder[0]) return false;
  char path[MAX_PATH + 1];
  int n = snprintf(path, sizeof path, "%s", folder);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
  // Each separator after the first component ends a folder that may be missing.
  for (char* p = path + 1; *p; ++p) {
    if (*p != '\\' && *p != '/') continue;
    if (p[-1] == ':') continue;  // "C:\" is a drive, not a folder to make
    char keep = *p;
    *p = '\0';
    if (!is_folder(path)) CreateDirectoryA(path, nullptr);
    *p = keep;
  }
  if (!is_folder(path)) CreateDirectoryA(path, nullptr);
  return is_folder(path);
}

bool settings_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
