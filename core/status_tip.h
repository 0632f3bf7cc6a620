// Hover tips: a dialog's status line (control 5264) shows the tip of the
// control under the mouse once the mouse has rested on it.
#pragma once
#include "core/core_ids.h"

constexpr int STATUS_LINE = IDC_STATUS_LINE;
constexpr int STATUS_TIP_SIZE = 256;  // tips in the status line: at most 255 characters
constexpr int HIT_CLIENT = 1;         // the hit-test code of a window's client area

enum StatusTipAction { TIP_WAIT = 0, TIP_CLEAR = 1, TIP_SHOW = 2 };

struct StatusTipState {
  const void* shown = nullptr;  // the window whose tip is on show
  const void* seen = nullptr;   // the window under the mouse at the last event
  int count = 0;                // further events over `seen`
};

// One cursor-setting event over `window` with hit-test code `hit`: the first
// event over a window only notes it, the third one after that shows its tip;
// outside the client area the line is cleared.
StatusTipAction status_tip_step(StatusTipState* state, const void* window, int hit);

// The control id whose tip is shown: the edit field inside a combo box (1001)
// speaks for its combo box.
int status_tip_id(int control_id, int parent_id);
