// The settings file reader: the input is a whole "Vesk.ini". It is read as at
// start-up (settings_load: plain, escaped and scrambled texts, numbers, the
// recent list), the window-owned structures are read, and the file is saved
// and read back twice: after the first save (which normalises what it read)
// a save and a load must change nothing more.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

const std::string& scratch_file() {
  static std::string path;
  if (path.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/vesk-fuzz-XXXXXX";
    std::vector<char> name(folder.begin(), folder.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) abort();
    path = std::string(name.data()) + "/Vesk.ini";
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::MAX_INPUT) return 0;
  const std::string& path = scratch_file();
  fuzz::quiet_settings();
  snprintf(ini_path, sizeof ini_path, "%s", path.c_str());

  // The document as the reader sees it, in memory: parse, write, parse again.
  IniFile doc;
  doc.parse(reinterpret_cast<const char*>(data), size);
  const std::string once = doc.text();
  IniFile again;
  again.parse(once.data(), once.size());
  if (again.text() != once) abort();  // what we write reads back as itself
  unsigned char placement[44];
  doc.get_struct(INI_OPTIONS, "Window", placement, sizeof placement);
  doc.get_struct(INI_OPTIONS, "LocalChr", placement, 1);

  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);

  settings_load();
  settings_get_struct("MesgWinPos", placement, sizeof placement);
  char text[64];
  settings_get_string("LocalBkg", "", text, sizeof text);
  settings_get_int("Split", 0);

  settings_save();
  settings_load();
  const std::string first = snapshot();
  settings_save();
  settings_load();
  if (snapshot() != first) abort();
  remove(path.c_str());
  return 0;
}
