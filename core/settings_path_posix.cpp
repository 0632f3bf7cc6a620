// The settings folder and file operations on POSIX systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings_path.h"

bool settings_app_folder(char* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = '\0';
  const char* own = getenv("VESK_APPDATA");
  const char* home = getenv("HOME");
  int n;
  // An empty variable counts as unset. The result ends in one slash so that a file name can be
  // appended directly: "/tmp/v" gives "/tmp/v/".
  if (own && own[0]) {
    size_t len = strlen(own);
    n = snprintf(out, static_cast<size_t>(capacity), "%s%s", own, own[len - 1] == '/' ? "" : "/");
  } else if (home && home[0]) {
    size_t len = strlen(home);
    n = snprintf(out, static_cast<size_t>(capacity), "%s%s.config/Vesk/", home, home[len - 1] == '/' ? "" : "/");
  } else {
    return false;
  }
  if (n < 0 || n >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool settings_make_folder(const char* folder) {
  if (!folder || !folder[0]) return false;
  char path[4096];
  int n = snprintf(path, sizeof path, "%s", folder);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
  // Starts past the first character so that the root slash is never cut to an empty name.
  // "/home/a/" tries "/home", then "/home/a", then the whole path.
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  // EEXIST also comes back when a plain file has that name, so only stat proves that a folder is
  // there.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool settings_replace_file(const char* from, const char* to) { return rename(from, to) == 0; }
