// The portable platform layer: the few file, identity and time services that
// differ between Windows and POSIX. Implemented in sys_win.cpp and sys_posix.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// What a path names in the file system.
enum SysPathKind { SYS_PATH_NONE = 0, SYS_PATH_FILE = 1, SYS_PATH_FOLDER = 2 };

// Looks a path up; SYS_PATH_NONE when it does not exist (or cannot be seen).
SysPathKind sys_path_kind(const char* path);

// Makes one folder; 0 on success, else the C library's error number.
int sys_mkdir(const char* path);

// The size of a file in bytes, or -1 when it cannot be read.
long long sys_file_size(const char* path);

// The last modification time (seconds since 1970, UTC), the size in bytes and
// the time the file itself last changed (`changed`: its status change time on
// POSIX, its creation time on Windows; a file put in another's place with the
// same size and modification time has a new one) of a file, with one
// look-up; false when it cannot be seen.
bool sys_file_info(const char* path, time_t* modified, long long* size, time_t* changed);

// Copies the user's login name into the buffer (at most capacity - 1
// characters); false when it cannot be had (the buffer then holds "").
bool sys_login_name(char* buffer, size_t capacity);

// The user's default locale identifier; its low 10 bits are the primary
// language (7 German, 9 English, 10 Spanish, 12 French, 16 Italian ...).
unsigned sys_default_locale();

// The current time in seconds since 1970 (UTC).
time_t sys_now();

// Milliseconds on a clock that never goes back (not even when the user sets
// the time) from an arbitrary start: the one clock for time-outs and gaps.
long long sys_monotonic_ms();

// The value of an environment variable, or nullptr when it is not set.
// The text stays valid until the environment changes.
const char* sys_getenv(const char* name);

// The standard-time offset of the local zone in seconds west of UTC
// (daylight saving is not applied): +3600 one hour west, -3600 one hour east.
long sys_standard_offset();

// Thread-safe breakdowns of a time into UTC or local calendar fields.
bool sys_utc_time(time_t t, struct tm* out);
bool sys_local_time(time_t t, struct tm* out);

// The folder that holds a settings file named without a folder, ending in a
// path separator: the user's application-data folder plus "Vesk\" on Windows;
// $VESK_APPDATA or else $HOME/.config/Vesk/ natively. False (and "") when the
// platform gives none.
bool sys_app_folder(char* out, int capacity);

// Creates `folder` and any missing parents; true when it exists afterwards.
bool sys_make_folders(const char* folder);

// Puts file `from` in the place of `to`, replacing it in one step.
bool sys_replace_file(const char* from, const char* to);
