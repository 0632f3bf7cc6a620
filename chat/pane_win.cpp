// A chat pane as a rich-edit control: text goes in only through these, at the end.
#include <windows.h>

#include <richedit.h>

#include <string>

#include "chat/chat_port.h"

namespace {

HWND control(ChatPane pane) { return static_cast<HWND>(pane); }

void select(HWND pane, LONG from, LONG to) {
  CHARRANGE range{from, to};
  SendMessageA(pane, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

}  // namespace

void pane_clear(ChatPane pane) {
  if (pane) SetWindowTextA(control(pane), "");
}

void pane_caret_to_end(ChatPane pane) {
  if (!pane) return;
  // The text length is never less than the last position; the control clamps it.
  LONG end = GetWindowTextLengthA(control(pane));
  select(control(pane), end, end);
}

void pane_delete_back(ChatPane pane, int count) {
  if (!pane || count <= 0) return;
  CHARRANGE caret{0, 0};
  SendMessageA(control(pane), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  LONG from = caret.cpMax - count;
  if (from < 0) from = 0;
  select(control(pane), from, caret.cpMax);
  SendMessageA(control(pane), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
}

void pane_insert(ChatPane pane, const char* text, int length) {
  if (!pane || !text || length <= 0) return;
  std::string piece(text, static_cast<size_t>(length));  // the control takes NUL-terminated text
  SendMessageA(control(pane), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
}

void pane_scroll_caret(ChatPane pane) {
  if (pane) SendMessageA(control(pane), EM_SCROLLCARET, 0, 0);
}

int pane_length(ChatPane pane) {
  if (!pane) return 0;
  GETTEXTLENGTHEX how{GTL_NUMCHARS, CP_ACP};
  LRESULT n = SendMessageA(control(pane), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0);
  if (n < 0) n = GetWindowTextLengthA(control(pane));
  return static_cast<int>(n);
}

void pane_delete_front(ChatPane pane, int count) {
  if (!pane || count <= 0) return;
  HWND w = control(pane);
  SendMessageA(w, WM_SETREDRAW, FALSE, 0);
  select(w, 0, count);
  SendMessageA(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  LONG end = GetWindowTextLengthA(w);
  select(w, end, end);
  SendMessageA(w, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w, nullptr, TRUE);
}

void pane_set_capacity(ChatPane pane, int characters) {
  if (pane) SendMessageA(control(pane), EM_EXLIMITTEXT, 0, characters);
}

void pane_set_frame(ChatPane pane, bool client_edge, bool modal_frame) {
  if (!pane) return;
  HWND w = control(pane);
  LONG_PTR style = GetWindowLongPtrA(w, GWL_EXSTYLE);
  style = client_edge ? (style | WS_EX_CLIENTEDGE) : (style & ~static_cast<LONG_PTR>(WS_EX_CLIENTEDGE));
  style = modal_frame ? (style | WS_EX_DLGMODALFRAME) : (style & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME));
  SetWindowLongPtrA(w, GWL_EXSTYLE, style);
  // Hidden and shown again so that the new frame is drawn; a pane hidden on
  // purpose (the privacy display) stays hidden.
  const bool visible = IsWindowVisible(w) != FALSE;
  if (visible) ShowWindow(w, SW_HIDE);
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (visible) ShowWindow(w, SW_SHOW);
}

void chat_beep() { MessageBeep(MB_OK); }
