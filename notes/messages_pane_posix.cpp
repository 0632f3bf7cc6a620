// The Messages window's pane in memory, for the native build: new text is
// taken at once, on the appender's thread.
#include <mutex>

#include "core/settings.h"
#include "notes/message_pages.h"
#include "notes/message_store.h"
#include "notes/messages_pane.h"

namespace {
// Guards pane_text, as appends and reads may come from different threads.
std::mutex pane_lock;
std::string pane_text;
}  // namespace

void messages_pane_wake() {
  std::lock_guard<std::mutex> hold(pane_lock);
  std::string text;
  bool reload = false;
  message_store_take_new(&text, &reload);
  MessagePage page;
  if (reload && message_page_newest(MESSAGE_PAGE_BYTES, &page))
    pane_text = page.text;
  else
    pane_text += text;
}

void messages_pane_reload() {
  std::lock_guard<std::mutex> hold(pane_lock);
  std::string dropped;
  bool reload = false;
  message_store_take_new(&dropped, &reload);  // the page holds them
  if (!MesgFil[0]) {
    pane_text += dropped;  // without a file the pane is the store
    return;
  }
  MessagePage page;
  pane_text = message_page_newest(MESSAGE_PAGE_BYTES, &page) ? page.text : std::string();
}

void messages_pane_clear() {
  std::lock_guard<std::mutex> hold(pane_lock);
  pane_text.clear();
}

std::string messages_pane_text() {
  // The copy is made while the lock is held.
  std::lock_guard<std::mutex> hold(pane_lock);
  return pane_text;
}
