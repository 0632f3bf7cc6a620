// The platform layer on Windows.
#include <windows.h>

#include <direct.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <winternl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// FILETIME counts 100 ns steps since 1601; false before 1970.
bool unix_time(const FILETIME& t, time_t* out) {
  const unsigned long long since_1601 = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const unsigned long long at_1970 = 116444736000000000ULL;
  if (since_1601 < at_1970) return false;
  *out = static_cast<time_t>((since_1601 - at_1970) / 10000000ULL);
  return true;
}

bool unix_time(LARGE_INTEGER t, time_t* out) {
  FILETIME f;
  f.dwLowDateTime = t.LowPart;
  f.dwHighDateTime = static_cast<DWORD>(t.HighPart);
  return unix_time(f, out);
}

// The file's attributes with its change time, which the Win32 calls leave
// out: the system's own query by the NT form of the full path ("\??\C:\..."),
// in one look-up as GetFileAttributesEx makes it. False when it cannot be had.
typedef LONG(NTAPI* QueryFullAttributes)(POBJECT_ATTRIBUTES, PFILE_NETWORK_OPEN_INFORMATION);

bool query_full(const char* path, FILE_NETWORK_OPEN_INFORMATION* info) {
  static const QueryFullAttributes query = reinterpret_cast<QueryFullAttributes>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryFullAttributesFile")));
  if (!query) return false;
  wchar_t wide[MAX_PATH + 1];
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1) == 0) return false;
  wchar_t full[MAX_PATH + 16];
  const wchar_t* const prefix =
      L"\\?"
      L"?\\";  // split: no trigraph
  wcscpy(full, prefix);
  const DWORD n = GetFullPathNameW(wide, MAX_PATH + 1, full + 4, nullptr);
  // Only a drive path ("C:\..."); a share keeps the Win32 look-up.
  if (n == 0 || n > MAX_PATH || full[5] != L':') return false;
  UNICODE_STRING name;
  name.Buffer = full;
  name.Length = static_cast<USHORT>((n + 4) * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  return query(&attributes, info) >= 0;
}

}  // namespace

bool sys_file_info(const char* path, time_t* modified, long long* size, time_t* changed) {
  if (!path) return false;
  FILE_NETWORK_OPEN_INFORMATION info;
  if (query_full(path, &info)) {
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (!unix_time(info.LastWriteTime, modified)) return false;
    if (!unix_time(info.ChangeTime, changed)) *changed = *modified;
    *size = info.EndOfFile.QuadPart;
    return true;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  if (!unix_time(data.ftLastWriteTime, modified)) return false;
  // Without the change time, the creation time: a copy put in the file's
  // place by moving it is a new file.
  if (!unix_time(data.ftCreationTime, changed)) *changed = *modified;
  *size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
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

// The system clock directly: the C library's time() looks the time zone up
// on every call, which costs a file-system look-up under Wine.
time_t sys_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const unsigned long long since_1601 = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<time_t>((since_1601 - 116444736000000000ULL) / 10000000ULL);
}

// The performance counter, as GetTickCount64 is not there on every system we
// run on. Split so that counts times 1000 cannot overflow in a long uptime.
long long sys_monotonic_ms() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<long long>(f.QuadPart) : 1000LL;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  const long long ticks = count.QuadPart;
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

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

bool sys_app_folder(char* out, int capacity) {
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

bool sys_make_folders(const char* folder) {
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

bool sys_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
