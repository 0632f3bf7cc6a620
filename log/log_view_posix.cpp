// The Log window's list in memory, for the native build.
#include <mutex>

#include "log/log_view.h"

namespace {
std::mutex view_lock;
std::vector<std::string> view_lines;
}  // namespace

// Lines are copied in under the lock, so one call's lines stay together when several threads add
// at once.
void log_view_add(const std::vector<std::string>& lines) {
  std::lock_guard<std::mutex> hold(view_lock);
  view_lines.insert(view_lines.end(), lines.begin(), lines.end());
}

// Lines go straight into the list here, so no queue can fill up.
void log_view_make_room() {}

void log_view_clear() {
  std::lock_guard<std::mutex> hold(view_lock);
  view_lines.clear();
}

void log_view_redraw(bool) {}

std::vector<std::string> log_view_lines() {
  std::lock_guard<std::mutex> hold(view_lock);
  return view_lines;
}
