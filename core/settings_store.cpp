// Reading and writing the settings of section "Options" of the settings file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_codec.h"
#include "core/settings_keys.h"
#include "core/settings_path.h"
#include "core/ui_port.h"

namespace {

constexpr int PATH_SIZE = 1024;

void read_text(const IniFile& f, const TextKey& k) {
  std::string raw;
  if (!f.get_raw(INI_OPTIONS, k.key, &raw)) {
    snprintf(k.value, static_cast<size_t>(k.capacity), "%s", k.fallback);
    return;
  }
  switch (k.encoding) {
    case TextEncoding::plain:
      snprintf(k.value, static_cast<size_t>(k.capacity), "%s", raw.c_str());
      break;
    case TextEncoding::escaped:
      settings_unescape(raw.c_str(), k.value, k.capacity);
      break;
    case TextEncoding::scrambled:
      if (k.clear_fallback && !settings_is_scrambled(raw.c_str())) {
        snprintf(k.value, static_cast<size_t>(k.capacity), "%s", raw.c_str());
        break;
      }
      // Three digits per byte, and never more than the password can hold.
      raw.resize(std::min(raw.size(), static_cast<size_t>(k.capacity - 1) * 3));
      settings_unscramble(raw.c_str(), k.server, k.user, k.value, k.capacity);
      break;
  }
}

void write_text(IniFile& f, const TextKey& k) {
  if (k.encoding == TextEncoding::plain) {
    f.put_string(INI_OPTIONS, k.key, k.value);
    return;
  }
  std::string out(static_cast<size_t>(k.capacity) * 3 + 1, '\0');
  int size = static_cast<int>(out.size());
  switch (k.encoding) {
    case TextEncoding::plain:
      break;
    case TextEncoding::escaped:
      settings_escape(k.value, &out[0], size);
      break;
    case TextEncoding::scrambled:
      settings_scramble(k.value, k.server, k.user, &out[0], size);
      break;
  }
  f.put_string(INI_OPTIONS, k.key, out.c_str());
}

}  // namespace

void settings_from_document(const IniFile& f) {
  {
    SettingsLock texts;
    for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) read_text(f, SETTINGS_TEXTS[i]);
  }
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) {
    const IntKey& k = SETTINGS_INTS[i];
    *k.value = f.get_int(INI_OPTIONS, k.key, k.fallback);
  }
  if (FileBufSize < FILE_BUF_MIN) FileBufSize = FILE_BUF_MIN;
  if (FileBufSize > FILE_BUF_MAX) FileBufSize = FILE_BUF_MAX;

  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  for (int i = 0; i < RECENT_CALLS; ++i) {
    char key[16];
    snprintf(key, sizeof key, "Recent_%d", i);
    f.get_string(INI_OPTIONS, key, i == 0 ? RECENT_FIRST : "", recent[i], RECENT_CALL_SIZE);
  }
  recent_calls_store(recent);
  ReadIntro = f.get_int(INI_OPTIONS, "ReadIntro", 0);
}

void settings_load() {
  char path[PATH_SIZE];
  settings_file_path(path, sizeof path);
  IniFile f;
  {
    IniLock lock;
    f.load(path);  // a missing or unreadable file gives every default
  }
  settings_from_document(f);
  if (ReadIntro < INTRO_SHOWN_UNTIL) help_centred_later(INTRO_HELP_ID);
}

void settings_into_document(IniFile* f, const unsigned char* mesg_pos, const unsigned char* log_pos) {
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  recent_calls_snapshot(recent);
  {
    SettingsLock texts;  // the short replies change on answering threads
    for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) write_text(*f, SETTINGS_TEXTS[i]);
  }
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) {
    const IntKey& k = SETTINGS_INTS[i];
    f->put_int(INI_OPTIONS, k.key, k.flag ? (*k.value != 0) : *k.value);
  }
  if (mesg_pos) f->put_struct(INI_OPTIONS, "MesgWinPos", mesg_pos, WINDOW_PLACEMENT_SIZE);
  if (log_pos) f->put_struct(INI_OPTIONS, "LogWinPos", log_pos, WINDOW_PLACEMENT_SIZE);
  for (int i = 0; i < RECENT_CALLS; ++i) {
    char key[16];
    snprintf(key, sizeof key, "Recent_%d", i);
    f->put_string(INI_OPTIONS, key, recent[i]);
  }
  ReadIntro = f->get_int(INI_OPTIONS, "ReadIntro", 0) + 1;
  f->put_int(INI_OPTIONS, "ReadIntro", ReadIntro);
}

void settings_save() {
  // Ask the windows first: nothing that may wait on a window runs under the file lock.
  unsigned char mesg_pos[WINDOW_PLACEMENT_SIZE], log_pos[WINDOW_PLACEMENT_SIZE];
  bool have_mesg = ui_window_placement(messages_window, mesg_pos);
  bool have_log = ui_window_placement(log_window, log_pos);

  char path[PATH_SIZE];
  settings_file_path_for_write(path, sizeof path);
  IniLock lock;
  IniFile f;
  // A file that is there but cannot be read is left alone rather than
  // replaced by one that lacks its other sections.
  if (f.load(path) == INI_FAILED) return;
  settings_into_document(&f, have_mesg ? mesg_pos : nullptr, have_log ? log_pos : nullptr);
  f.save(path);  // a failed write is silent
}
