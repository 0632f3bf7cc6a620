// An in-memory chat window for native tests of the chat wire: a record, two
// panes that hold plain text with the caret at the end, the status line, the
// panes' frames and a recording file. Pass `&window` where a UiWindow is asked.
//
//   chat_fake::Window w(&record);
//   chat_fake::password("secret");          // next dialog 429 answers OK with it
//   privacy_request(&w, 3);
//   EXPECT_EQ(w.remote.text(), "hello");
//
// Beeps are ui_fake events "chat_beep"; dialog 429 is the event
// "password_dialog" (its prompt the text); the disconnect display is the event
// "chat_disconnect" (value: the pane) and closes the record's socket as the
// window does; reported by the receive worker, whose thread only borrows the
// socket, it hangs up, and the test closes as the window's thread would.
// Unscripted, dialog 429 is cancelled.
#pragma once
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/call_record.h"

namespace chat_fake {

struct Window;

struct Pane {
  Window* window = nullptr;
  int which = 0;
  // Set by the receive worker, read by the tests: atomic.
  std::atomic<bool> client_edge{true};  // as the dialog template makes the panes
  std::atomic<bool> modal_frame{true};

  std::string text() const;
  void set_text(const std::string& text);

  // Used by the port functions.
  mutable std::mutex lock;
  std::string content;
};

struct Window {
  explicit Window(CallRecord* record = nullptr);
  CallRecord* record;
  Pane local;
  Pane remote;
  FILE* recording = nullptr;  // set by a test to make the window record

  std::string status() const;
  mutable std::mutex lock;
  std::string status_text = "No encryption";
};

// Queues the answer of the next dialog 429: OK with this text.
void password(const std::string& text);
// Queues a Cancel.
void password_cancel();
// Forgets queued answers.
void reset();

}  // namespace chat_fake
