// The lock that gives threads a consistent view of the text settings.
#include <mutex>

#include "core/settings.h"

namespace {
// Made on first use: the defaults are set, under this lock, before main.
std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

SettingsLock::SettingsLock() { settings_mutex().lock(); }
SettingsLock::~SettingsLock() { settings_mutex().unlock(); }

std::string settings_text(const char* setting) {
  SettingsLock lock;
  return setting;
}
