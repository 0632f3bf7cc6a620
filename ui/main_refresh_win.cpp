// The main window's live state: icons, caption counters, the system menu, the
// chat check box and the shutdown question.
#include <windows.h>

#include "calls/listener.h"
#include "core/globals.h"
#include "core/resources_win.h"
#include "core/settings.h"
#include "core/status_tip.h"
#include "core/ui_port.h"
#include "core/ui_win.h"
#include "ui/main_ids.h"
#include "ui/main_win.h"

// Keeps what the user sees of the main window in step with the program's counters and settings. A
// refresh takes the counters, lets main_refresh_plan decide what has changed, and applies the
// result to the caption, the icons and the tray. Icon handles come from one cache, filled on first
// use. The refresh and the shutdown question share main_refresh_state: the question swaps
// normal_icon while it is open, so refreshes running meanwhile follow it.
HMENU main_system_menu = nullptr;
RefreshState main_refresh_state;

namespace {

// The small pictures only go on the main window's frame and the tray, so a
// button's icon never loads one.
struct LoadedIcon {
  int id;
  HICON big;
  HICON small;
  bool small_loaded;
};
// Only the first loaded_count entries are valid. Entries are never removed, so a handle given out
// stays usable.
LoadedIcon loaded[16];
int loaded_count = 0;

HICON load_big(int id) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HICON big = nullptr;
  if (id == ICON_NORMAL) big = res_icon_normal;
  if (id == ICON_ALERT) big = res_icon_alert;
  if (id == ICON_HELP_BUTTON) big = res_icon_help;
  if (!big && id == ICON_HELP_BUTTON)
    big = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_ICON, 12, 12, LR_LOADMAP3DCOLORS));
  if (!big) big = LoadIconA(instance, MAKEINTRESOURCEA(id));
  return big;
}

LoadedIcon* icon_entry(int id) {
  for (int i = 0; i < loaded_count; ++i)
    if (loaded[i].id == id) return &loaded[i];
  if (loaded_count >= static_cast<int>(sizeof loaded / sizeof loaded[0])) return nullptr;
  LoadedIcon* entry = &loaded[loaded_count++];
  *entry = LoadedIcon{id, load_big(id), nullptr, false};
  return entry;
}

HICON small_of(LoadedIcon* entry) {
  if (!entry->small_loaded) {
    entry->small = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(entry->id), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (!entry->small) entry->small = entry->big;
    entry->small_loaded = true;
  }
  return entry->small;
}

// The window carries the icon itself: the dialog class is shared by every
// dialog of the program, which keep the normal icon.
void show_icon(int id) {
  HWND window = static_cast<HWND>(main_window);
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(main_icon(id)));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(main_icon_small(id)));
  if (messages_window) {
    SetClassLongPtrA(static_cast<HWND>(messages_window), GCLP_HICON, reinterpret_cast<LONG_PTR>(main_icon(id)));
    SetClassLongPtrA(static_cast<HWND>(messages_window), GCLP_HICONSM, reinterpret_cast<LONG_PTR>(main_icon_small(id)));
    // Changing a class icon repaints nothing by itself, so the frame is redrawn to show it.
    RedrawWindow(static_cast<HWND>(messages_window), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
}

void show_icon_everywhere(int id) {
  show_icon(id);
  // This path bypasses main_refresh_plan, so the icon has to be recorded here or the next refresh
  // would compare against a stale one.
  main_refresh_state.icon_in_use = id;
  if (in_tray) {
    char caption[MAIN_CAPTION_SIZE];
    main_caption_now(caption);
    tray_modify(static_cast<HWND>(main_window), caption, main_icon_small(id));
  }
}

bool shutdown_asking = false;

}  // namespace

HICON main_icon(int id) {
  LoadedIcon* entry = icon_entry(id);
  return entry ? entry->big : nullptr;
}

HICON main_icon_small(int id) {
  LoadedIcon* entry = icon_entry(id);
  return entry ? small_of(entry) : nullptr;
}

namespace {

// The chat box says nothing true while no calls can arrive: it is greyed,
// and its tip says why.
void show_listening_state(HWND window, bool failed) {
  static char why[STATUS_TIP_SIZE];
  HWND box = GetDlgItem(window, IDC_MAIN_AVAILABLE);
  if (!box) return;
  if (failed) main_not_listening_tip(why, sizeof why, static_cast<unsigned>(listen_port));
  status_tip_own(box, failed ? why : nullptr);
  if ((IsWindowEnabled(box) != 0) == failed) EnableWindow(box, failed ? FALSE : TRUE);
}

}  // namespace

void main_caption_now(char* buffer) {
  main_caption(buffer, MAIN_CAPTION_SIZE, listen_port, active_calls.load(), messages_received.load(),
               messages_seen.load());
  main_caption_listening(buffer, MAIN_CAPTION_SIZE, call_listener_failed());
}

void main_refresh() {
  HWND window = static_cast<HWND>(main_window);
  if (!window) return;
  // One snapshot: the counters change under us on other threads.
  RefreshInput input{active_calls.load(), messages_received.load(), messages_seen.load(), BlinkIcon != 0,
                     ServerMessage != 0 || ServerChat != 0 || ServerPopnote != 0};
  RefreshPlan plan = main_refresh_plan(&main_refresh_state, input);
  // A listener that failed changes no counter, but the caption must say so.
  const bool failed = call_listener_failed();
  if (plan.skip && !failed) return;
  char caption[MAIN_CAPTION_SIZE];
  main_caption(caption, sizeof caption, listen_port, input.calls, input.received, input.seen);
  main_caption_listening(caption, sizeof caption, failed);
  SetWindowTextA(window, caption);
  show_listening_state(window, failed);
  if (plan.icon_changed) show_icon(plan.icon);
  if ((minimize_mode & MINIMIZE_TRAY_BIT) && in_tray)
    tray_modify(window, caption, plan.icon_changed ? main_icon_small(plan.icon) : nullptr);
  if (plan.trim_memory) SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  if (plan.stop_timer) KillTimer(window, IDT_MAIN_REFRESH);
}

void system_menu_build() {
  HMENU menu = main_system_menu;
  if (!menu) return;
  // Each deletion moves the rest up, so position 0 is always the next item. Twenty passes cover
  // the model's limit of 16, and calls on an empty menu merely fail.
  for (int i = 0; i < 20; ++i) DeleteMenu(menu, 0, MF_BYPOSITION);
  SystemMenuModel model;
  system_menu_model(&model, in_tray, ServerPersist, accepting_chat.load(), minimize_mode);
  for (int i = 0; i < model.count; ++i) {
    const SystemMenuItem& item = model.items[i];
    if (item.command == 0)
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuA(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.command, item.text);
  }
  SetMenuDefaultItem(menu, model.default_command, FALSE);
  if (main_window) DrawMenuBar(static_cast<HWND>(main_window));
}

void available_toggle() {
  bool accepting = !accepting_chat.load();
  accepting_chat = accepting;
  HWND window = static_cast<HWND>(main_window);
  CheckDlgButton(window, IDC_MAIN_AVAILABLE, accepting ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextA(window, IDC_MAIN_AVAILABLE,
                  accepting ? "&I am accepting chat requests" : "Press to allow &incoming chat");
  if (main_system_menu)
    CheckMenuItem(main_system_menu, IDC_MAIN_AVAILABLE, MF_BYCOMMAND | (accepting ? MF_CHECKED : MF_UNCHECKED));
  show_listening_state(window, call_listener_failed());
}

void shutdown_confirm(HWND window) {
  // A close request arriving while the question is open is already answered by it.
  if (shutdown_asking) return;
  int remembered = main_refresh_state.normal_icon;
  // Set before the question opens, because timer ticks still arrive while it waits.
  main_refresh_state.normal_icon = ICON_SHUTDOWN;
  int calls = active_calls.load();
  // With 5 received and 3 seen, 2 are unread.
  int unread = messages_received.load() - messages_seen.load();
  char text[SHUTDOWN_TEXT_SIZE];
  if (shutdown_text(text, sizeof text, calls, unread)) {
    shutdown_asking = true;
    int answer = alert_box(TEMPLATE_QUESTION, window, 0, "This will shutdown Vesk", text);
    shutdown_asking = false;
    // Anything but Yes, including a failed box, keeps the program running.
    if (answer != ID_YES) {
      main_refresh_state.normal_icon = remembered;
      // A refresh during the question may have put up its icon: take it down.
      if (main_refresh_state.icon_in_use == ICON_SHUTDOWN) show_icon_everywhere(remembered);
      return;
    }
  }
  main_refresh_state.normal_icon = remembered;
  shutting_down = 1;
  KillTimer(window, IDT_MAIN_REFRESH);
  tray_remove(window);
  // As ending a dialog does: hide now, destroyed once the loop has ended.
  ShowWindow(window, SW_HIDE);
  // Makes GetMessageA in main_window_run return 0, which ends its loop.
  PostQuitMessage(0);
}
