/*
 * Turns call counters, settings and system commands into captions, menu rows, a question and
 * decisions, without touching a window. The text builders write into the caller's buffer and cut
 * to its capacity. main_caption_listening appends to what the buffer already holds, so
 * main_caption has to fill it first. The numbers that system_menu_model gives its rows are the
 * ones system_command_action later sorts into actions. Between calls only the caller's
 * RefreshState carries anything over, and main_refresh_plan both compares against it and updates
 * it.
 */
#include "ui/main_logic.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"

int main_caption(char* buffer, int capacity, unsigned port, int calls, int received, int seen) {
  if (!buffer || capacity <= 0) return 0;
  int n;
  // With 2 calls, 5 received and 3 seen on the default port this gives "Vesk 2/+2"; once all 5 are
  // seen it gives "Vesk 2/5".
  if (received > seen) {
    n = port != VESK_DEFAULT_PORT ? snprintf(buffer, capacity, "Vesk:%u %d/+%d", port, calls, received - seen)
                                  : snprintf(buffer, capacity, "Vesk %d/+%d", calls, received - seen);
  } else {
    n = port != VESK_DEFAULT_PORT ? snprintf(buffer, capacity, "Vesk:%u %d/%d", port, calls, received)
                                  : snprintf(buffer, capacity, "Vesk %d/%d", calls, received);
  }
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // snprintf returns the length the whole text needed, so a cut caption reports the characters
  // really stored.
  return n < capacity ? n : capacity - 1;
}

void main_caption_listening(char* buffer, int capacity, bool listening_failed) {
  if (!buffer || capacity <= 0 || !listening_failed) return;
  size_t n = strnlen(buffer, static_cast<size_t>(capacity));
  // Also catches a buffer without a terminator, where n equals capacity, so the size passed below
  // is at least 2.
  if (n + 1 >= static_cast<size_t>(capacity)) return;
  snprintf(buffer + n, static_cast<size_t>(capacity) - n, "%s", MAIN_NOT_ACCEPTING);
}

void main_not_listening_tip(char* buffer, int capacity, unsigned port) {
  if (!buffer || capacity <= 0) return;
  snprintf(buffer, static_cast<size_t>(capacity),
           "Not listening: port %u could not be bound (another program may hold it), so no calls come in. "
           "Start Vesk on a free port with /p.",
           port);
}

namespace {
void add_item(SystemMenuModel* model, unsigned command, const char* text, bool checked = false) {
  constexpr int capacity = sizeof model->items / sizeof model->items[0];
  // The fullest menu, outside the tray and with Close, takes 15 of the 16 slots; a row beyond the
  // array would be dropped.
  if (model->count >= capacity) return;
  model->items[model->count++] = SystemMenuItem{command, text, checked};
}
}  // namespace

void system_menu_model(SystemMenuModel* model, bool tray, int server_persist, bool accepting, int minimize) {
  model->count = 0;
  add_item(model, SYS_RESTORE, "&Restore");
  if (!tray) {
    add_item(model, SYS_MOVE, "M&ove");
    add_item(model, SYS_MINIMIZE, "Mi&nimize");
  }
  add_item(model, 0, nullptr);
  add_item(model, 2034, "Ava&ilable", accepting);
  add_item(model, 5012, "SytemTra&y", (minimize & MINIMIZE_TRAY_BIT) != 0);
  add_item(model, 0, nullptr);
  add_item(model, 5001, "&DynamicIP");
  add_item(model, 2031, "&Talk");
  add_item(model, 2035, "&Logs");
  add_item(model, 2033, "&Messages");
  add_item(model, 2032, "&Setup");
  add_item(model, 5144, "&About");
  if (server_persist == 0) {
    add_item(model, 0, nullptr);
    add_item(model, SYS_CLOSE, "&Close\tAlt+F4");
  }
  // The default has to be a row that exists, and Close is added only when server_persist is 0.
  model->default_command = server_persist == 0 ? SYS_CLOSE : SYS_RESTORE;
}

bool shutdown_text(char* buffer, int capacity, int calls, int unread) {
  if (!buffer || capacity <= 0) return calls > 0 || unread > 0;
  int used = 0;
  // Keeps at least one byte for the next snprintf: with capacity 20, "You have 1 active Call.\n"
  // returns 24, used becomes 19, and later pieces write only the terminator.
  auto append = [&](int n) {
    if (n > 0) used += n;
    if (used >= capacity) used = capacity - 1;
  };
  buffer[0] = '\0';
  if (calls > 0)
    append(snprintf(buffer + used, capacity - used, "You have %d active Call%s.\n", calls, calls == 1 ? "" : "s"));
  if (unread > 0)
    append(
        snprintf(buffer + used, capacity - used, "You have %d unread Messsage%s.\n", unread, unread == 1 ? "" : "s"));
  append(snprintf(buffer + used, capacity - used, "\nPlease Confirm, Shutdown now?"));
  return calls > 0 || unread > 0;
}

MinimizeAction minimize_action(int mode) {
  switch (mode) {
    case 0:
      return MinimizeAction::ShowMinimized;
    case 1:
      return MinimizeAction::Hide;
    case 2:
      return MinimizeAction::EnterTray;
    default:
      return MinimizeAction::LeaveAlone;
  }
}

SysAction system_command_action(unsigned command, long position, int server_persist) {
  // The system keeps the low four bits of its own commands for itself.
  if (command >= 0xF000) command &= 0xFFF0;
  if (command == SYS_CLOSE) return server_persist && position != 0 ? SysAction::MinimizeInstead : SysAction::PostClose;
  // These numbers lie below the masked range and must stay there: masking would turn 2035 (Logs)
  // into 2032 (Setup).
  if ((command >= 2031 && command <= 2035) || command == 5001 || command == 5144) return SysAction::Forward;
  if (command == 5012) return SysAction::TrayToggle;
  if (command == SYS_RESTORE) return SysAction::TrayLeave;
  return SysAction::Default;
}

RefreshPlan main_refresh_plan(RefreshState* state, const RefreshInput& input) {
  RefreshPlan plan{};
  bool unread = input.received > input.seen;
  // Unread messages prevent the skip even when no counter moved, since the icon must keep
  // alternating.
  if (input.blink_icon && input.calls == state->prev_calls && input.received == state->prev_received &&
      input.seen == state->prev_seen && input.received == input.seen) {
    plan.skip = true;
    return plan;
  }
  // From phase 0 the first unread refresh gives 1 and shows the alert at once; from phase 1 it
  // gives 2, and the alert follows one refresh later.
  if (unread)
    state->blink_phase = (state->blink_phase + 1) & 0x7fffffff;  // only its parity matters
  else
    state->blink_phase = input.any_service ? 1 : 0;
  // Without BlinkIcon refreshes come with every counter change, not once a
  // second: the icon stays normal rather than flip at each of them.
  plan.icon = (input.blink_icon && unread && (state->blink_phase & 1)) ? ICON_ALERT : state->normal_icon;
  plan.icon_changed = plan.icon != state->icon_in_use;
  state->prev_received = input.received;
  state->prev_seen = input.seen;
  state->icon_in_use = plan.icon;
  // Must run before prev_calls is overwritten: going from 1 call to 0 sets it for that refresh
  // only.
  plan.trim_memory = input.calls == 0 && state->prev_calls != 0;
  state->prev_calls = input.calls;
  plan.stop_timer = !input.blink_icon;
  return plan;
}
