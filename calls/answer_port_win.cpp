// The hand-offs of the answering side on Windows that live here: the popnote
// hand-off to the main window, showing the Messages window, trimming memory.
// The incoming-call dialog, the chat window and the file-receive window are
// stand-ins for now, one file each (*_pending_win.cpp).
#include <windows.h>

#include <cstdlib>

#include "calls/answer_port.h"
#include "core/globals.h"
#include "core/ui_port.h"
#include "notes/messages_window.h"

namespace {

// Takes the text back unless the main thread has it already: true when it
// was taken back (and freed).
bool take_back(CallRecord* record) {
  char* note = __atomic_exchange_n(&record->mesg, static_cast<char*>(nullptr), __ATOMIC_ACQ_REL);
  free(note);
  return note != nullptr;
}

}  // namespace

bool popnote_handoff(CallRecord* record) {
  HWND main = static_cast<HWND>(main_window);
  if (!main || !PostMessageA(main, WM_COMMAND, CMD_POPNOTE, reinterpret_cast<LPARAM>(record))) {
    // Nobody to show it: the note is dropped rather than waited for forever.
    take_back(record);
    return false;
  }
  // The main thread takes the text and sets mesg to none; until then this
  // thread keeps its own windows alive. It is not taken back after a while:
  // the posted command refers to the record, which must outlive it.
  while (__atomic_load_n(&record->mesg, __ATOMIC_ACQUIRE) != nullptr) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    ui_pump();
  }
  return true;
}

void answer_show_messages(int how) { messages_window_show(how); }

void process_trim_memory() {
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}
