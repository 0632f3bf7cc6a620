#include "core/status_tip.h"

static constexpr int COMBO_EDIT_ID = 1001;

StatusTipAction status_tip_step(StatusTipState* state, const void* window, int hit) {
  if (!state) return TIP_WAIT;
  if (hit != HIT_CLIENT) {
    // Forget the shown tip too, so that coming back to the same control shows it again.
    *state = StatusTipState{};
    return TIP_CLEAR;
  }
  if (window == state->shown) return TIP_WAIT;
  if (window != state->seen) {
    state->seen = window;
    state->count = 0;
    return TIP_WAIT;
  }
  if (++state->count <= 2) return TIP_WAIT;
  state->shown = window;
  return TIP_SHOW;
}

int status_tip_id(int control_id, int parent_id) { return control_id == COMBO_EDIT_ID ? parent_id : control_id; }
