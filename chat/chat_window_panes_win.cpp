// The chat window's panes: subclassed so that keys, clicks, drops and
// clipboard requests go the chat's way.
#include <windows.h>

#include <richedit.h>

#include <cstring>
#include <string>

#include "chat/chat_port.h"
#include "chat/chat_window_menu.h"
#include "chat/chat_window_win.h"
#include "chat/chat_wire.h"
#include "chat/privacy.h"
#include "core/ui_port.h"

namespace {

// Window property under which each pane keeps its original procedure, so that pane_proc can find
// it from the handle alone.
const char* const OLD_PROC = "VeskChatPaneProc";
constexpr int REFUSED_COPY_BEEPS = 10;
constexpr DWORD REFUSED_COPY_GAP_MS = 50;

// The focused index is -1 until a pane has received the focus; the pane that got the key stands in
// until then.
HWND focused_pane(ChatWindow* w, HWND fallback) { return w->focused >= 0 ? w->pane[w->focused] : fallback; }

bool key_down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Keys that do something of their own; true when the key is used up here.
bool on_key_down(ChatWindow* w, WPARAM vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
      return false;
    case VK_F2:
      chat_toggle_top_most(w);
      return true;
    case VK_F3:
      chat_toggle_recording(w);
      return true;
    case VK_F12:
      call_dump(w->dialog, w->record);
      return true;
    case VK_DELETE: {
      // Delete produces no WM_CHAR, so its backspace has to be sent from here.
      const ChatKey k = chat_key_delete();
      chat_typed(w, k.bytes, k.length, k.show);
      return true;
    }
  }
  // Keys that give characters come back as WM_CHAR and are handled there;
  // they do not reach the pane. Ctrl+A/C/V are decided there too.
  if (key_down(VK_CONTROL) && !key_down(VK_MENU) && (vk == 'A' || vk == 'C' || vk == 'V')) return true;
  // The mapping is zero for keys without a character, such as the arrows and Page Up; those go on
  // to the pane's own procedure for moving and scrolling.
  return MapVirtualKeyA(static_cast<UINT>(vk), 2 /* virtual key to character */) != 0;
}

void on_char(ChatWindow* w, HWND pane, unsigned char c) {
  if (!w->record) return;
  const ChatKey k = chat_key_for_char(c, w->record->opts);
  switch (k.action) {
    case CHAT_KEY_SEND:
      chat_typed(w, k.bytes, k.length, k.show);
      return;
    case CHAT_KEY_SELECT_ALL:
      SendMessageA(focused_pane(w, pane), EM_SETSEL, 0, -1);
      return;
    case CHAT_KEY_COPY:
      // Sent as a message rather than copied here, so that it passes through pane_proc and meets
      // the same refusal as any other WM_COPY.
      SendMessageA(focused_pane(w, pane), WM_COPY, 0, 0);
      return;
    case CHAT_KEY_PASTE:
      chat_paste(w);
      return;
  }
}

// The partner's scrambled text does not leave the window.
void refuse_copy() {
  for (int i = 0; i < REFUSED_COPY_BEEPS; ++i) {
    MessageBeep(MB_OK);
    // No pause follows the last beep: ten beeps take nine gaps, 450 ms in which the window's
    // thread waits.
    if (i + 1 < REFUSED_COPY_BEEPS) Sleep(REFUSED_COPY_GAP_MS);
  }
}

LRESULT CALLBACK pane_proc(HWND pane, UINT message, WPARAM wparam, LPARAM lparam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(pane, OLD_PROC));
  ChatWindow* w = chat_state(GetParent(pane));
  const int which = chat_pane_index(w, pane);
  if (!old) return DefWindowProcA(pane, message, wparam, lparam);
  // chat_pane_index also gives -1 for a null state, so below this check w is valid and which is 0
  // or 1.
  if (which < 0) return CallWindowProcA(old, pane, message, wparam, lparam);
  switch (message) {
    case WM_GETDLGCODE:
      // Without these flags the dialog manager would keep Tab, the arrows, Enter and Esc for its
      // own navigation, and they would not arrive here as keys to send.
      return CallWindowProcA(old, pane, message, wparam, lparam) | DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS |
             DLGC_WANTTAB;
    case WM_SETFOCUS: {
      LRESULT r = CallWindowProcA(old, pane, message, wparam, lparam);
      // Remembered for the select-all and copy keys, which act on this pane through focused_pane.
      w->focused = which;
      pane_caret_to_end(pane);
      return r;
    }
    case WM_KEYDOWN:
      if (on_key_down(w, wparam)) return 0;
      break;
    case WM_CHAR:
      on_char(w, pane, static_cast<unsigned char>(wparam));
      return 0;
    case WM_DEADCHAR:
      return 0;  // the composed character follows as WM_CHAR
    // Both are swallowed so that the chat's own menu, opened on button release, is the only one to
    // appear.
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
      return 0;
    case WM_RBUTTONUP: {
      POINT at;
      GetCursorPos(&at);
      chat_pane_context_menu(w, which, at);
      return 0;
    }
    case WM_DROPFILES:
      if (which == CHAT_PANE_LOCAL) chat_drop(w, reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_COPY:
      // Only the remote pane is guarded, and only while the incoming level is above 0; otherwise
      // the control does its normal copy.
      if (which == CHAT_PANE_REMOTE && w->record && chat_level_in(w->record) > 0) {
        refuse_copy();
        return 0;
      }
      break;
    // The control never pastes by itself: text must go through chat_paste so that it is sent as
    // well as shown. A paste into the remote pane is dropped.
    case WM_PASTE:
      if (which == CHAT_PANE_LOCAL) chat_paste(w);
      return 0;
    case WM_SETCURSOR:
      if (chat_set_cursor(w, pane, static_cast<short>(LOWORD(lparam)))) return TRUE;
      break;
  }
  return CallWindowProcA(old, pane, message, wparam, lparam);
}

}  // namespace

void chat_subclass_panes(ChatWindow* w) {
  for (int i = 0; i < 2; ++i) {
    HWND pane = w->pane[i];
    if (!pane) continue;
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(pane, GWLP_WNDPROC));
    // The property must be set before the procedure is swapped, because pane_proc hands any
    // message that finds no stored procedure to DefWindowProcA, bypassing the rich-edit control.
    SetPropA(pane, OLD_PROC, reinterpret_cast<HANDLE>(old));
    w->pane_proc[i] = old;
    SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pane_proc));
  }
}

void chat_unsubclass_panes(ChatWindow* w) {
  for (int i = 0; i < 2; ++i) {
    HWND pane = w->pane[i];
    if (!pane || !w->pane_proc[i]) continue;
    // The reverse order of subclassing: the original procedure is back before its property goes.
    // Clearing the slot afterwards makes a second call do nothing.
    SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w->pane_proc[i]));
    RemovePropA(pane, OLD_PROC);
    w->pane_proc[i] = nullptr;
  }
}

void chat_typed(ChatWindow* w, const char* bytes, int length, bool show) {
  chat_send(w->dialog, bytes, length, show ? CHAT_SHOW : 0);
}

void chat_paste(ChatWindow* w) {
  if (!OpenClipboard(w->dialog)) {
    alert_box(TEMPLATE_REPORT, w->dialog, 0, nullptr, "can not open clipboard");
    return;
  }
  std::string text;
  HANDLE data = GetClipboardData(CF_TEXT);
  if (const char* locked = data ? static_cast<const char*>(GlobalLock(data)) : nullptr) {
    // The size of the memory block bounds the search for the terminator, so data without one is
    // not read past its end.
    text.assign(locked, strnlen(locked, GlobalSize(data)));
    GlobalUnlock(data);
  }
  // The text is already copied, so the clipboard is released to other programs before the sending
  // starts.
  CloseClipboard();
  // Pasted text goes out in one piece.
  if (!text.empty()) chat_send(w->dialog, text.data(), static_cast<int>(text.size()), CHAT_SHOW);
}
