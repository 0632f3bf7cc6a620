// The platform layer on POSIX systems (the native build of the core).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sys.h"

// Follows symbolic links, so a link to a folder counts as a folder and a dangling link as nothing.
// Whatever exists and is not a folder, a device or socket included, counts as a file.
SysPathKind sys_path_kind(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return SYS_PATH_NONE;
  return S_ISDIR(st.st_mode) ? SYS_PATH_FOLDER : SYS_PATH_FILE;
}

int sys_mkdir(const char* path) {
  if (mkdir(path, 0777) == 0) return 0;
  // EIO stands in for an errno of 0, so a failure can never be returned as the 0 that means
  // success.
  return errno ? errno : EIO;
}

long long sys_file_size(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// The three outputs are written only on success; after false they keep what the caller had in
// them.
bool sys_file_info(const char* path, time_t* modified, long long* size, time_t* changed) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  *modified = st.st_mtime;
  *size = static_cast<long long>(st.st_size);
  *changed = st.st_ctime;
  return true;
}

bool sys_login_name(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  buffer[0] = '\0';
  const char* name = nullptr;
  // The account of the effective user id comes first; USER, which anyone can set, is read only
  // when that gives no name.
  if (struct passwd* pw = getpwuid(geteuid())) name = pw->pw_name;
  if (!name || !*name) name = getenv("USER");
  if (!name || !*name) return false;
  // A name longer than capacity - 1 is cut, and the result is still true.
  snprintf(buffer, capacity, "%s", name);
  return true;
}

namespace {
// Language codes of locale names and their primary-language numbers.
struct LanguageCode {
  const char* code;
  unsigned primary;
};
const LanguageCode kLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"no", 20}, {"pl", 21}, {"pt", 22}, {"ro", 24},
    {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31}, {"id", 33},
    {"uk", 34}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39}, {"vi", 42}, {"eu", 45}, {"gl", 86},
};
constexpr unsigned kEnglishUs = 0x0409;
}  // namespace

// The locale comes from $LANG ("de_DE.UTF-8" -> German); "C", "POSIX" and an
// unset or unknown language count as English.
unsigned sys_default_locale() {
  const char* lang = getenv("LANG");
  if (!lang || strlen(lang) < 2) return kEnglishUs;
  // Setting bit 0x20 lowers ASCII letters, so "DE" is looked up as "de".
  char code[3] = {static_cast<char>(lang[0] | 0x20), static_cast<char>(lang[1] | 0x20), '\0'};
  // The language part must end after two letters: "fil_PH" must not pass for "fi", and "POSIX"
  // leaves here too.
  if (lang[2] != '\0' && lang[2] != '_' && lang[2] != '.' && lang[2] != '@' && lang[2] != '-') return kEnglishUs;
  // The 1 above the low 10 bits is the sublanguage: German, 7, gives 0x0407.
  for (const auto& l : kLanguages)
    if (strcmp(l.code, code) == 0) return (1u << 10) | l.primary;
  return kEnglishUs;
}

time_t sys_now() { return time(nullptr); }

long long sys_monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345678901 ns give 12345; the fraction is cut, not rounded.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char* sys_getenv(const char* name) { return name ? getenv(name) : nullptr; }

long sys_standard_offset() {
  // Sets the global timezone from TZ or the system's zone, so it has to run before the read below.
  tzset();
  return static_cast<long>(timezone);
}

bool sys_utc_time(time_t t, struct tm* out) { return out && gmtime_r(&t, out) != nullptr; }

bool sys_local_time(time_t t, struct tm* out) { return out && localtime_r(&t, out) != nullptr; }

bool sys_app_folder(char* out, int capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = '\0';
  const char* own = getenv("VESK_APPDATA");
  const char* home = getenv("HOME");
  int n;
  if (own && own[0]) {
    size_t len = strlen(own);
    n = snprintf(out, static_cast<size_t>(capacity), "%s%s", own, own[len - 1] == '/' ? "" : "/");
  } else if (home && home[0]) {
    size_t len = strlen(home);
    n = snprintf(out, static_cast<size_t>(capacity), "%s%s.config/Vesk/", home, home[len - 1] == '/' ? "" : "/");
  } else {
    return false;
  }
  // snprintf returns the length it needed without the terminator, so n equal to capacity already
  // means a lost character. The cut path is cleared rather than left for use.
  if (n < 0 || n >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool sys_make_folders(const char* folder) {
  if (!folder || !folder[0]) return false;
  char path[4096];
  int n = snprintf(path, sizeof path, "%s", folder);
  if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
  // Starts past the first character so that a leading slash is never cut to an empty path. "/a/b"
  // makes "/a" here and "/a/b" after the loop.
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
  // EEXIST also comes back when a plain file has the name, so only this look-up proves a folder is
  // there.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// rename does not cross file systems: both paths must lie on the same one, else the result is
// false.
bool sys_replace_file(const char* from, const char* to) { return rename(from, to) == 0; }
