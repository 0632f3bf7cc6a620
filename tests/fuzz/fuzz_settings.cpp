// The settings file reader: the input is a whole "Vesk.ini". It is read as at
// start-up (settings_from_document, which settings_load runs on the file:
// plain, escaped and scrambled texts, numbers, the recent list), the
// window-owned structures are read, and the settings are saved into the
// document and read back twice, all in memory (settings_into_document, which
// settings_save runs on the file): after the first save (which normalises
// what it read) a save and a load must change nothing more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_keys.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Every value settings_load fills, but ReadIntro (a save counts up).
std::string snapshot() {
  std::string s;
  for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) {
    s += SETTINGS_TEXTS[i].value;
    s += '\x01';
  }
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) s += std::to_string(*SETTINGS_INTS[i].value) + ",";
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  recent_calls_snapshot(recent);
  for (auto& r : recent) {
    s += r;
    s += '\x01';
  }
  return s;
}

// The document as the file would hold it next, read back.
IniFile reread(const IniFile& doc) {
  const std::string text = doc.text();
  IniFile back;
  back.parse(text.data(), text.size());
  return back;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MAX_INPUT) return 0;
  fuzz::quiet_settings();

  // The document as the reader sees it: parse, write, parse again.
  IniFile doc;
  doc.parse(reinterpret_cast<const char*>(data), size);
  const std::string once = doc.text();
  if (reread(doc).text() != once) abort();  // what we write reads back as itself
  unsigned char placement[WINDOW_PLACEMENT_SIZE];
  doc.get_struct(INI_OPTIONS, "Window", placement, sizeof placement);
  doc.get_struct(INI_OPTIONS, "LocalChr", placement, 1);
  const bool have_placement = doc.get_struct(INI_OPTIONS, "MesgWinPos", placement, sizeof placement);
  char text[64];
  doc.get_string(INI_OPTIONS, "LocalBkg", "", text, sizeof text);
  doc.get_int(INI_OPTIONS, "Split", 0);

  settings_from_document(doc);
  settings_into_document(&doc, have_placement ? placement : nullptr, nullptr);
  IniFile saved = reread(doc);
  settings_from_document(saved);
  const std::string first = snapshot();
  settings_into_document(&saved, have_placement ? placement : nullptr, nullptr);
  settings_from_document(reread(saved));
  if (snapshot() != first) abort();
  return 0;
}
