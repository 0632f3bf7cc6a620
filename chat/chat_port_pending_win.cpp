// The chat window's side of the chat port until the chat window exists (its
// own file replaces this one). No chat window opens meanwhile, so a window
// has no call record; the pane and status look-ups already work on dialog 301.
#include <windows.h>

#include "chat/chat_ids.h"
#include "chat/chat_port.h"

CallRecord* chat_window_record(UiWindow) { return nullptr; }

ChatPane chat_window_pane(UiWindow window, int which) {
  if (!window) return nullptr;
  return GetDlgItem(static_cast<HWND>(window), which == CHAT_PANE_LOCAL ? IDC_CHAT_LOCAL : IDC_CHAT_REMOTE);
}

void chat_window_status(UiWindow window, const char* text) {
  if (window) SetDlgItemTextA(static_cast<HWND>(window), IDC_CHAT_STATUS, text ? text : "");
}

void chat_window_disconnect(UiWindow, int) {}

FILE* pane_recording(ChatPane, CallRecord** record) {
  *record = nullptr;
  return nullptr;
}
