// The settings variables, their defaults, and the tables that name their keys.
#include "core/settings.h"

#include <cstdio>
#include <cstring>

#include "core/settings_keys.h"

#define DEFINE_TEXT(name, capacity, ...) char name[capacity];
#define DEFINE_INT(name, fallback) int name;
SETTINGS_TEXT_LIST(DEFINE_TEXT, DEFINE_TEXT)
SETTINGS_INT_LIST(DEFINE_INT, DEFINE_INT)
#undef DEFINE_TEXT
#undef DEFINE_INT

int ReadIntro;

#define TEXT(name, capacity, fallback, encoding) \
  {#name, name, capacity, fallback, TextEncoding::encoding, nullptr, nullptr, false},
#define SECRET(name, capacity, server, user, clear) \
  {#name, name, capacity, "", TextEncoding::scrambled, server, user, clear},
const TextKey SETTINGS_TEXTS[] = {SETTINGS_TEXT_LIST(TEXT, SECRET)};
const int SETTINGS_TEXT_COUNT = sizeof SETTINGS_TEXTS / sizeof SETTINGS_TEXTS[0];
#undef TEXT
#undef SECRET

#define INT(name, fallback) {#name, &name, fallback, false},
#define FLAG(name, fallback) {#name, &name, fallback, true},
const IntKey SETTINGS_INTS[] = {SETTINGS_INT_LIST(INT, FLAG)};
const int SETTINGS_INT_COUNT = sizeof SETTINGS_INTS / sizeof SETTINGS_INTS[0];
#undef INT
#undef FLAG

void settings_defaults() {
  SettingsLock lock;
  for (int i = 0; i < SETTINGS_TEXT_COUNT; ++i) {
    const TextKey& k = SETTINGS_TEXTS[i];
    snprintf(k.value, static_cast<size_t>(k.capacity), "%s", k.fallback);
  }
  for (int i = 0; i < SETTINGS_INT_COUNT; ++i) *SETTINGS_INTS[i].value = SETTINGS_INTS[i].fallback;
  recent_calls_reset();
  ReadIntro = 0;
}

namespace {
// Code that runs before settings_load sees the defaults, not zeros.
struct DefaultsAtStart {
  // Runs during static initialization, before main. The object is defined after the variables and
  // tables of this file, so they are ready by then. The order between source files is not fixed,
  // though: recent_calls_reset must not depend on another file's constructors having run, and a
  // static constructor elsewhere may still see zeros.
  DefaultsAtStart() { settings_defaults(); }
} defaults_at_start;
}  // namespace
