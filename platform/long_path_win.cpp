// Long paths on Windows: every path goes to the wide APIs in the \\?\ form
// (made absolute first), so nothing is cut at MAX_PATH.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/long_path.h"

namespace {

thread_local DWORD last_error = 0;

bool failed() {
  last_error = GetLastError();
  return false;
}

std::wstring widen_from(UINT code_page, const char* text) {
  const int n = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text, -1, &out[0], n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

std::wstring widen(const char* text) { return widen_from(CP_UTF8, text); }

#ifndef WC_ERR_INVALID_CHARS
#define WC_ERR_INVALID_CHARS 0x80
#endif

// The UTF-8 form of a wide text; *lossy when it has none (a lone half of a
// UTF-16 pair), the replacement character then standing in.
std::string narrow(const wchar_t* text, bool* lossy) {
  DWORD flags = WC_ERR_INVALID_CHARS;
  int n = WideCharToMultiByte(CP_UTF8, flags, text, -1, nullptr, 0, nullptr, nullptr);
  if (lossy) *lossy = n <= 0;
  if (n <= 0) {
    flags = 0;
    n = WideCharToMultiByte(CP_UTF8, flags, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
  }
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

const wchar_t PREFIX[] = L"\\\\?\\";
const wchar_t UNC_PREFIX[] = L"\\\\?\\UNC\\";

// The \\?\ form of a path: absolute, backslashes only.
std::wstring long_form(const char* path) {
  std::wstring wide = widen(path);
  if (wide.compare(0, 4, PREFIX) == 0) return wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need > 0) {
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), need, &full[0], nullptr);
    if (got > 0 && got < need) {
      full.resize(got);
      wide.swap(full);
    }
  }
  if (wide.compare(0, 2, L"\\\\") == 0) return UNC_PREFIX + wide.substr(2);
  return PREFIX + wide;
}

// Where the folders of a long form begin: after \\?\C:\ or \\?\UNC\server\share\.
size_t root_end(const std::wstring& path) {
  if (path.compare(0, 8, UNC_PREFIX) == 0) {
    size_t at = path.find(L'\\', 8);  // after the server
    if (at == std::wstring::npos) return path.size();
    at = path.find(L'\\', at + 1);  // after the share
    return at == std::wstring::npos ? path.size() : at + 1;
  }
  const size_t at = path.find(L'\\', 4);
  return at == std::wstring::npos ? path.size() : at + 1;
}

void name_failed(const std::wstring& folder, char* out, size_t capacity) {
  const size_t skip = folder.compare(0, 8, UNC_PREFIX) == 0 ? 6 : 4;  // \\?\UNC\x -> \\x
  std::string text = narrow(folder.c_str() + skip, nullptr);
  snprintf(out, capacity, "%s%s", skip == 6 ? "\\\\" : "", text.c_str());
}

long long to_unix_seconds(const FILETIME& t) {
  const unsigned long long ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace

FILE* lp_fopen(const char* path, const char* mode) {
  const std::wstring wide_mode = widen(mode);
  FILE* f = _wfopen(long_form(path).c_str(), wide_mode.c_str());
  if (!f) last_error = GetLastError();
  return f;
}

bool lp_seek(FILE* file, uint64_t offset) {
  if (_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0) return true;
  last_error = ERROR_SEEK;
  return false;
}

struct LpFile {
  HANDLE handle;
};

LpFile* lp_open_write(const char* path) {
  HANDLE h = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    last_error = GetLastError();
    return nullptr;
  }
  return new LpFile{h};
}

LpFile* lp_open_append(const char* path, bool hidden) {
  HANDLE h = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    last_error = GetLastError();
    return nullptr;
  }
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
    last_error = GetLastError();
    CloseHandle(h);
    return nullptr;
  }
  return new LpFile{h};
}

bool lp_write(LpFile* file, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(file->handle, p, piece, &written, nullptr)) return failed();
    if (written == 0) {
      last_error = ERROR_DISK_FULL;
      return false;
    }
    p += written;
    length -= written;
  }
  return true;
}

bool lp_close(LpFile* file) {
  const BOOL ok = CloseHandle(file->handle);
  if (!ok) last_error = GetLastError();
  delete file;
  return ok != FALSE;
}

SysPathKind lp_path_kind(const char* path) {
  const DWORD attributes = GetFileAttributesW(long_form(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return SYS_PATH_NONE;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? SYS_PATH_FOLDER : SYS_PATH_FILE;
}

bool lp_file_info(const char* path, long long* size, time_t* modified) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(long_form(path).c_str(), GetFileExInfoStandard, &data)) return failed();
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    last_error = ERROR_DIRECTORY;
    return false;
  }
  *size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  *modified = static_cast<time_t>(to_unix_seconds(data.ftLastWriteTime));
  return true;
}

bool lp_make_folders_for(const char* path, char* failed_folder, size_t capacity) {
  const std::wstring full = long_form(path);
  // Most files land in a folder that is there already: one look instead of one per level.
  const size_t last = full.rfind(L'\\');
  if (last != std::wstring::npos && last > root_end(full)) {
    const DWORD attributes = GetFileAttributesW(full.substr(0, last).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  for (size_t at = full.find(L'\\', root_end(full)); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
    const std::wstring folder = full.substr(0, at);
    if (CreateDirectoryW(folder.c_str(), nullptr)) continue;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // A file in the way reports itself as "already exists": say that.
    last_error = attributes != INVALID_FILE_ATTRIBUTES ? ERROR_FILE_EXISTS : error;
    name_failed(folder, failed_folder, capacity);
    return false;
  }
  return true;
}

bool lp_create_unique(const char* folder, const char* prefix, const char* suffix, char* out, size_t capacity) {
  const size_t n = strlen(folder);
  const char* sep = n > 0 && folder[n - 1] != '/' && folder[n - 1] != '\\' ? "\\" : "";
  static LONG counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const unsigned number =
        (GetCurrentProcessId() << 16) ^ (GetTickCount() << 4) ^ static_cast<unsigned>(InterlockedIncrement(&counter));
    const int w = snprintf(out, capacity, "%s%s%s%08x%s", folder, sep, prefix, number, suffix);
    if (w < 0 || static_cast<size_t>(w) >= capacity) {
      last_error = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    HANDLE h =
        CreateFileW(long_form(out).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return failed();
  }
  return failed();
}

bool lp_replace(const char* from, const char* to) {
  return MoveFileExW(long_form(from).c_str(), long_form(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
         failed();
}

bool lp_set_plain(const char* path, time_t modified) {
  const std::wstring wide = long_form(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) &&
      !SetFileAttributesW(wide.c_str(),
                          (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN)) | FILE_ATTRIBUTE_NORMAL))
    return failed();
  HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  const unsigned long long ticks =
      (static_cast<unsigned long long>(static_cast<long long>(modified) + 11644473600LL)) * 10000000ULL;
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
  if (!ok) last_error = GetLastError();
  CloseHandle(h);
  return ok;
}

bool lp_remove(const char* path) { return DeleteFileW(long_form(path).c_str()) != 0 || failed(); }

bool lp_scan_folder(const char* folder, void (*visit)(void* arg, const char* name, bool representable), void* arg) {
  std::wstring pattern = long_form(folder);
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return failed();
  do {
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    bool lossy = false;
    const std::string name = narrow(found.cFileName, &lossy);
    visit(arg, name.c_str(), !lossy);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

std::string lp_from_code_page(const char* text) { return narrow(widen_from(CP_ACP, text).c_str(), nullptr); }

bool lp_to_code_page(const char* text, std::string* out) {
  out->clear();
  const int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  const bool valid = wide_length > 0 || !text[0];
  const std::wstring wide = widen(text);
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &used_default);
  if (n <= 0) return false;
  std::string narrowed(static_cast<size_t>(n), '\0');
  used_default = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrowed[0], n, nullptr, &used_default);
  narrowed.resize(static_cast<size_t>(n - 1));
  out->swap(narrowed);
  return valid && used_default == FALSE;
}

int lp_last_error() { return static_cast<int>(last_error); }

const char* lp_error_text(int error, char* out, size_t capacity) {
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, out, static_cast<DWORD>(capacity), nullptr);
  while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == ' ')) out[--n] = '\0';
  if (n == 0) snprintf(out, capacity, "error %d", error);
  return out;
}
