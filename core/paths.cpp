/*
 * Walks a file path folder by folder, checking each one and making it if asked. The root part is
 * measured first and never checked or created, since a drive or share cannot be made like a
 * folder. make_path reports its failures to the user, while open_making_folders stays quiet and
 * touches folders only after a first open has failed.
 */
#include "core/paths.h"

#include <cstdio>
#include <cstring>

#include "core/ui_port.h"
#include "platform/sys.h"

static bool is_slash(char c) { return c == '\\' || c == '/'; }

size_t path_root_length(const char* path, char* separator) {
  char sep = '/';
  size_t len = 0;
  // "C:name" without a slash is relative to the drive's current folder and gets length 0.
  if (path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
      is_slash(path[2])) {
    sep = path[2];
    len = 3;
  } else if (path && is_slash(path[0]) && is_slash(path[1])) {
    // Two slashes, the server, a slash, the share and a slash.
    size_t i = 2;
    while (path[i] && !is_slash(path[i])) i++;
    // "\\srv\share\dir" gives 12, up to and including the slash after the share. Without that last
    // slash the whole path is the root.
    if (path[i]) {
      sep = path[i++];
      while (path[i] && !is_slash(path[i])) i++;
      if (path[i]) sep = path[i++];
    }
    len = i;
  } else if (path && is_slash(path[0])) {
    // The root of the current drive (or of the file system).
    sep = path[0];
    len = 1;
  }
  if (separator) *separator = sep;
  return len;
}

int make_path(const char* path, int create) {
  if (!path) return 0;
  size_t total = strlen(path);
  if (total > PATH_LIMIT) return 0;

  char sep = '/';
  size_t pos = path_root_length(path, &sep);
  char prefix[PATH_LIMIT + 2];
  memcpy(prefix, path, pos);
  size_t used = pos;

  for (;;) {
    size_t end = pos;
    while (end < total && !is_slash(path[end])) end++;
    // A path that ends in a slash has an empty file name, so its last folder has been checked too.
    if (end >= total) return 1;  // what is left is the file name

    size_t part = end - pos;
    if (used + part + 1 >= sizeof prefix) return 0;
    memcpy(prefix + used, path + pos, part);
    used += part;
    prefix[used] = '\0';

    SysPathKind kind = sys_path_kind(prefix);
    if (kind == SYS_PATH_FILE) {
      alertf(nullptr, 0, nullptr, "Invalid directory in path\n%s", prefix);
      return 0;
    }
    if (kind == SYS_PATH_NONE) {
      if (!create) return 0;
      int err = sys_mkdir(prefix);
      if (err != 0) {
        alertf(nullptr, 0, nullptr, "Can not create directory\n%s\nerror %d: %s", prefix, err, strerror(err));
        return 0;
      }
    }
    // The root's slash replaces whatever stood here, so "C:\a/b\f" is checked as "C:\a" and
    // "C:\a\b".
    prefix[used++] = sep;
    pos = end + 1;
  }
}

FILE* open_making_folders(const char* path, const char* mode) {
  FILE* f = fopen(path, mode);
  if (f) return f;
  char folder[PATH_LIMIT + 1];
  snprintf(folder, sizeof folder, "%s", path);
  char* cut = strrchr(folder, '\\');
  char* slash = strrchr(folder, '/');
  // Both kinds of slash may occur in one path; the later one ends the folder part.
  if (slash && (!cut || slash > cut)) cut = slash;
  if (!cut || cut == folder) return nullptr;
  *cut = '\0';
  if (!sys_make_folders(folder)) return nullptr;
  return fopen(path, mode);
}
