// Popnotes until their windows exist: nothing is kept open, and a received
// popnote is not lost: it is stored in the messages store under a "PopNote"
// header, and the Messages window pops up with it (a double-click on the
// header replies, as for a message).
#include <cstdlib>

#include "core/ui_port.h"
#include "notes/messages.h"
#include "notes/messages_window.h"
#include "notes/popnotes.h"

void notes_register_and_restore() {}

void notes_close_all() {}

void popnote_received(CallRecord* record) {
  if (!record) return;
  char* text = __atomic_load_n(&record->mesg, __ATOMIC_ACQUIRE);
  if (!text) return;
  // The record is read before the text is taken: once mesg is none the
  // answering thread goes on and releases it.
  messages_header(record, "PopNote");
  __atomic_store_n(&record->mesg, static_cast<char*>(nullptr), __ATOMIC_RELEASE);
  messages_append(1, "%s", text);
  free(text);
  messages_window_show(1);
  ui_notify_main();
}
