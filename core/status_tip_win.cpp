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
}  // namespace

void status_tip(HWND dialog, HWND under_mouse, int hit_test) {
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
    int id = under_mouse == dialog ? 0 : GetDlgCtrlID(under_mouse);
    int parent_id = GetDlgCtrlID(GetParent(under_mouse));
    char tip[STATUS_TIP_SIZE];
    tips_lookup(line, status_tip_id(id, parent_id), tip, sizeof tip);
  }
}
