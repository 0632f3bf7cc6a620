// Hover tips in a dialog's status line (control 5264).
#include <windows.h>

#include <mutex>

#include "core/status_tip.h"
#include "core/tips.h"
#include "core/ui_win.h"

namespace {
// One mouse, one state: the pointer is over one window at a time.
std::mutex tip_lock;
StatusTipState tip_state;

const char OWN_TIP[] = "VeskOwnTip";

// A disabled control takes no mouse: the system names its dialog as the
// window under the mouse. The control under the cursor speaks for it.
HWND disabled_control_under_cursor(HWND dialog) {
  POINT at;
  if (!GetCursorPos(&at) || !ScreenToClient(dialog, &at)) return dialog;
  HWND child = ChildWindowFromPointEx(dialog, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
  return child && child != dialog && !IsWindowEnabled(child) ? child : dialog;
}
}  // namespace

void status_tip_own(HWND control, const char* text) {
  if (!control) return;
  if (text)
    SetPropA(control, OWN_TIP, reinterpret_cast<HANDLE>(const_cast<char*>(text)));
  else
    RemovePropA(control, OWN_TIP);
}

void status_tip(HWND dialog, HWND under_mouse, int hit_test) {
  if (under_mouse == dialog && hit_test == HIT_CLIENT) under_mouse = disabled_control_under_cursor(dialog);
  StatusTipAction action;
  {
    std::lock_guard<std::mutex> guard(tip_lock);
    action = status_tip_step(&tip_state, under_mouse, hit_test);
  }
  HWND line = GetDlgItem(dialog, STATUS_LINE);
  if (!line) return;
  if (action == TIP_CLEAR) {
    SetWindowTextA(line, "");
  } else if (action == TIP_SHOW) {
    if (const char* own = static_cast<const char*>(GetPropA(under_mouse, OWN_TIP))) {
      SetWindowTextA(line, own);
      return;
    }
    int id = under_mouse == dialog ? 0 : GetDlgCtrlID(under_mouse);
    int parent_id = GetDlgCtrlID(GetParent(under_mouse));
    char tip[STATUS_TIP_SIZE];
    tips_lookup(line, status_tip_id(id, parent_id), tip, sizeof tip);
  }
}
