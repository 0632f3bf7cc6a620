// The platform layer on Windows.
#include <windows.h>
#include <direct.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/sys.h"

SysPathKind sys_path_kind(const char* path) {
  if (!path || !*path) return SYS_PATH_NONE;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return SYS_PATH_NONE;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SYS_PATH_FOLDER : SYS_PATH_FILE;
}

int sys_mkdir(const char* path) {
  if (_mkdir(path) == 0) return 0;
  return errno ? errno : EIO;
}

long long sys_file_size(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool sys_login_name(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  buffer[0] = '\0';
  char name[257];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size) || !name[0]) return false;
  snprintf(buffer, capacity, "%s", name);
  return true;
}

unsigned sys_default_locale() { return static_cast<unsigned>(GetUserDefaultLCID()); }

time_t sys_now() { return time(nullptr); }

const char* sys_getenv(const char* name) { return name ? getenv(name) : nullptr; }

// The C library's zone (TZ when set, else the system's), so that the offset
// agrees with the local times that localtime gives.
long sys_standard_offset() {
  _tzset();
  return static_cast<long>(_timezone);
}

// The C library of Windows keeps these results per thread.
bool sys_utc_time(time_t t, struct tm* out) {
  if (!out) return false;
  struct tm* r = gmtime(&t);
  if (!r) return false;
  *out = *r;
  return true;
}

bool sys_local_time(time_t t, struct tm* out) {
  if (!out) return false;
  struct tm* r = localtime(&t);
  if (!r) return false;
  *out = *r;
  return true;
}
