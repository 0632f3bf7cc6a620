// The settings of section "Options" of the settings file: one process-wide
// variable per key, named by its key, as listed in core/settings_list.h.
// Loaded once at start-up, saved at shutdown and on every confirmed Setup.
#pragma once
#include <cstdint>
#include <string>

#include "core/settings_list.h"

class IniFile;

#define SETTINGS_DECLARE_TEXT(name, capacity, ...) extern char name[capacity];
#define SETTINGS_DECLARE_INT(name, fallback) extern int name;
SETTINGS_TEXT_LIST(SETTINGS_DECLARE_TEXT, SETTINGS_DECLARE_TEXT)
SETTINGS_INT_LIST(SETTINGS_DECLARE_INT, SETTINGS_DECLARE_INT)
#undef SETTINGS_DECLARE_TEXT
#undef SETTINGS_DECLARE_INT

// The most characters a text setting holds (its capacity less the NUL).
template <int N>
constexpr int settings_limit(const char (&)[N]) {
  return N - 1;
}

// Text settings are written under the settings lock (settings_load, Setup's
// Apply, the incoming-call dialog's short replies). A thread other than the
// main one reads a text setting only through a copy taken under it:
// settings_text for one, or plain copies inside one SettingsLock for a set
// that must agree (a server with its user and password). Holders only copy:
// nothing that waits runs under the lock.
class SettingsLock {
 public:
  SettingsLock();
  ~SettingsLock();
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
};

// A copy of one text setting, taken under the settings lock.
std::string settings_text(const char* setting);

// Housekeeping
constexpr int RECENT_CALLS = 16;
constexpr int RECENT_CALL_SIZE = 279;
extern char recent_calls[RECENT_CALLS][RECENT_CALL_SIZE];
extern int ReadIntro;

// Restores every variable above to its built-in default.
void settings_defaults();
// Reads every key of ini_path (defaults for missing keys); while ReadIntro
// is below 3 the introduction is shown as soon as the main window runs.
void settings_load();
// Writes every key back, the Messages and Log window placements, the recent
// targets, and ReadIntro increased by one.
void settings_save();
// The settings as a document of the settings file holds them, in memory:
// settings_load reads its file's document with settings_from_document, and
// settings_save renders into its file's document (every other key and
// section left as it was) with settings_into_document: every key, the window
// placements given (nullptr: left as they are), the recent targets, and
// ReadIntro increased by one.
void settings_from_document(const IniFile& f);
void settings_into_document(IniFile* f, const unsigned char* mesg_pos, const unsigned char* log_pos);
// Puts a target at the top of the recent list (thread-safe).
void recent_calls_add(const char* target);

// A consistent copy of the recent list, taken under its lock.
void recent_calls_snapshot(char (*out)[RECENT_CALL_SIZE]);

// The full name of the settings file: ini_path when it names a folder, else
// ini_path inside the user's application-data folder ("...\Vesk\" on
// Windows; $VESK_APPDATA or $HOME/.config/Vesk/ natively).
void settings_file_path(char* out, int capacity);
