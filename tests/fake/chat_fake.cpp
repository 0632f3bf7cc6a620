// The in-memory chat window and panes behind chat/chat_port.h (see chat_fake.h).
#include "tests/fake/chat_fake.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "calls/net.h"
#include "chat/chat_port.h"
#include "tests/fake/ui_fake.h"

namespace chat_fake {
namespace {
std::mutex answers_lock;
struct Answer {
  bool ok;
  std::string text;
};
// First in, first out: password and password_cancel push at the back and password_dialog takes
// from the front, so a test queues answers in the order the dialogs will appear.
std::deque<Answer> answers;

Pane* pane_of(ChatPane pane) { return static_cast<Pane*>(pane); }
Window* window_of(UiWindow window) { return static_cast<Window*>(window); }
}  // namespace

// Each pane points back to its window, so pane_recording can reach the record and the recording
// file from a pane handle alone. The window must outlive any handle taken from it.
Window::Window(CallRecord* r) : record(r) {
  local.window = this;
  local.which = CHAT_PANE_LOCAL;
  remote.window = this;
  remote.which = CHAT_PANE_REMOTE;
}

std::string Window::status() const {
  std::lock_guard<std::mutex> g(lock);
  return status_text;
}

std::string Pane::text() const {
  std::lock_guard<std::mutex> g(lock);
  return content;
}

void Pane::set_text(const std::string& text) {
  std::lock_guard<std::mutex> g(lock);
  content = text;
}

void password(const std::string& text) {
  std::lock_guard<std::mutex> g(answers_lock);
  answers.push_back(Answer{true, text});
}

void password_cancel() {
  std::lock_guard<std::mutex> g(answers_lock);
  answers.push_back(Answer{false, ""});
}

void reset() {
  std::lock_guard<std::mutex> g(answers_lock);
  answers.clear();
}

}  // namespace chat_fake

using chat_fake::pane_of;
using chat_fake::window_of;

CallRecord* chat_window_record(UiWindow window) { return window ? window_of(window)->record : nullptr; }

ChatPane chat_window_pane(UiWindow window, int which) {
  if (!window) return nullptr;
  chat_fake::Window* w = window_of(window);
  // Any value other than CHAT_PANE_LOCAL selects the remote pane. The handle points inside the
  // Window object.
  return which == CHAT_PANE_LOCAL ? static_cast<ChatPane>(&w->local) : static_cast<ChatPane>(&w->remote);
}

void chat_window_status(UiWindow window, const char* text) {
  chat_fake::Window* w = window_of(window);
  {
    // The inner block releases the window's lock before the event is recorded, so ui_fake is not
    // entered while it is held.
    std::lock_guard<std::mutex> g(w->lock);
    w->status_text = text;
  }
  ui_fake::record("chat_status", "", text);
}

void chat_window_disconnect(UiWindow window, int which) {
  chat_fake::Window* w = window_of(window);
  ui_fake::record("chat_disconnect", "", "", which);
  // net_close gets the address of the record's own socket field. A window built without a record
  // leaves just the event.
  if (w->record) net_close(&w->record->sock);
}

void pane_clear(ChatPane pane) {
  std::lock_guard<std::mutex> g(pane_of(pane)->lock);
  pane_of(pane)->content.clear();
}

void pane_caret_to_end(ChatPane) {}  // the caret is always at the end here

void pane_delete_back(ChatPane pane, int count) {
  chat_fake::Pane* p = pane_of(pane);
  std::lock_guard<std::mutex> g(p->lock);
  // Clamps before the cast, because a negative count turned into size_t would be huge and wipe the
  // pane. With "abc", a count of 5 gives n = 3 and empties it, while -1 gives n = 0 and changes
  // nothing.
  size_t n = std::min(p->content.size(), static_cast<size_t>(std::max(count, 0)));
  p->content.resize(p->content.size() - n);
}

void pane_insert(ChatPane pane, const char* text, int length) {
  chat_fake::Pane* p = pane_of(pane);
  std::lock_guard<std::mutex> g(p->lock);
  // Takes exactly length bytes, so text needs no terminator. The length must not be negative.
  p->content.append(text, static_cast<size_t>(length));
}

void pane_scroll_caret(ChatPane) {}

int pane_length(ChatPane pane) {
  chat_fake::Pane* p = pane_of(pane);
  std::lock_guard<std::mutex> g(p->lock);
  return static_cast<int>(p->content.size());
}

void pane_delete_front(ChatPane pane, int count) {
  chat_fake::Pane* p = pane_of(pane);
  std::lock_guard<std::mutex> g(p->lock);
  // Same clamping as pane_delete_back, but at the start: "hello" with a count of 2 becomes "llo".
  p->content.erase(0, std::min(p->content.size(), static_cast<size_t>(std::max(count, 0))));
}

void pane_set_capacity(ChatPane, int) {}

void pane_set_frame(ChatPane pane, bool client_edge, bool modal_frame) {
  chat_fake::Pane* p = pane_of(pane);
  std::lock_guard<std::mutex> g(p->lock);
  p->client_edge = client_edge;
  p->modal_frame = modal_frame;
}

// Writes *record in either case: a pane without a window yields null for both the record and the
// file.
FILE* pane_recording(ChatPane pane, CallRecord** record) {
  chat_fake::Window* w = pane_of(pane)->window;
  *record = w ? w->record : nullptr;
  return w ? w->recording : nullptr;
}

void chat_beep() { ui_fake::record("chat_beep", "", ""); }

int password_dialog(UiWindow, const char* prompt, char* password, int capacity) {
  ui_fake::record("password_dialog", "Password:", prompt, capacity);
  // Starts as a cancel, so an empty queue behaves like a queued Cancel.
  chat_fake::Answer a{false, ""};
  {
    std::lock_guard<std::mutex> g(chat_fake::answers_lock);
    if (!chat_fake::answers.empty()) {
      a = chat_fake::answers.front();
      chat_fake::answers.pop_front();
    }
  }
  // The answer has already left the queue here, even if capacity is too small to use it. On this
  // path the caller's buffer is not touched.
  if (!a.ok || capacity <= 0) return 0;
  // Cuts the text to fit, terminator included: "secret" with a capacity of 4 is stored as "sec",
  // and the dialog still reports OK.
  snprintf(password, static_cast<size_t>(capacity), "%s", a.text.c_str());
  return 1;
}
