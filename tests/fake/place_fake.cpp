/*
 * Keeps one target text and the latest status behind a mutex, and turns the other window calls
 * into ui_fake events. A test stores the target with set_target, the calling code reads it through
 * place_target_text and reports through place_status, and status() returns the last report. Window
 * handles are ignored, so the same target and status serve whichever window is passed.
 */
#include "tests/fake/place_fake.h"

#include <cstdio>
#include <mutex>

#include "calls/place_port.h"
#include "tests/fake/ui_fake.h"

namespace {
std::mutex lock;
std::string target;
std::string last_status;
}  // namespace

namespace place_fake {

void set_target(const std::string& to) {
  std::lock_guard<std::mutex> hold(lock);
  target = to;
  // Dropping the old status keeps a report from an earlier attempt from passing for a new one.
  last_status.clear();
}

std::string status() {
  std::lock_guard<std::mutex> hold(lock);
  return last_status;
}

}  // namespace place_fake

void place_target_text(UiWindow, char* out, int capacity) {
  std::lock_guard<std::mutex> hold(lock);
  // capacity counts the terminator, so longer targets are cut to capacity - 1 characters.
  snprintf(out, static_cast<size_t>(capacity), "%s", target.c_str());
}

void place_status(UiWindow, const char* text) {
  {
    std::lock_guard<std::mutex> hold(lock);
    last_status = text ? text : "";
  }
  ui_fake::record("place_status", "", text ? text : "");
}

void place_busy(UiWindow) { ui_fake::record("place_busy", "", ""); }
void place_minimize(UiWindow) { ui_fake::record("place_minimize", "", ""); }
void place_restore(UiWindow) { ui_fake::record("place_restore", "", ""); }
void place_end(UiWindow, int result) { ui_fake::record("place_end", "", "", result); }

int place_verify(UiWindow, CallRecord* record) {
  ui_fake::record("place_verify", record ? record->answ : "", record ? record->call : "");
  return static_cast<int>(ui_fake::next_answer("place_verify", VERIFY_YES));
}

void place_timer_start(UiWindow) { ui_fake::record("place_timer_start", "", ""); }
void place_timer_stop(UiWindow) { ui_fake::record("place_timer_stop", "", ""); }
void place_flash(UiWindow) { ui_fake::record("place_flash", "", ""); }
void open_connection_enable(UiWindow) { ui_fake::record("open_connection_enable", "", ""); }
