// The Messages window's pane in memory, for the native build.
#include <mutex>

#include "notes/messages_pane.h"

namespace {
// Guards pane_text, as appends and reads may come from different threads.
std::mutex pane_lock;
std::string pane_text;
}  // namespace

void messages_pane_append(const char* text, int length) {
  if (!text || length <= 0) return;
  std::lock_guard<std::mutex> hold(pane_lock);
  pane_text.append(text, static_cast<size_t>(length));
}

void messages_pane_clear() {
  std::lock_guard<std::mutex> hold(pane_lock);
  pane_text.clear();
}

// There is no screen to repaint here.
void messages_pane_redraw(bool) {}

std::string messages_pane_text() {
  // The copy is made while the lock is held.
  std::lock_guard<std::mutex> hold(pane_lock);
  return pane_text;
}
