// The native stand-ins for the windows that answering a call hands over to
// (calls/answer_port.h). Each records an event in ui_fake; the incoming-call
// dialog answers from the script:
//
//   ui_fake::answer("incoming_call_dialog", ANSWER_REPLY2);
//   calls_fake::on_chat([](CallRecord* r) { ... talk on r->sock ... });
//
// The popnote hand-off records the note's text (event "popnote") and takes it
// as the main window would. Unscripted, the dialog denies (2001) and the chat
// window runs (0; ui_fake::answer("chat_window_run", -1) makes it fail).
#pragma once
#include <functional>

#include "core/call_record.h"

namespace calls_fake {

void reset();  // clears the hooks below
void on_chat(std::function<void(CallRecord*)> hook);
void on_files(std::function<void(CallRecord*)> hook);

}  // namespace calls_fake
