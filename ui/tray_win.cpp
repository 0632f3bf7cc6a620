// The main window's notification-area (tray) icon and its mouse events.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "core/globals.h"
#include "core/ui_port.h"
#include "ui/main_ids.h"
#include "ui/main_win.h"

namespace {

// True only while tray_enter hides the window. ShowWindow and SetWindowPos send messages before
// they return, so a handler can call tray_entering() to recognise them.
bool entering = false;

// The record of our one tray icon. The first form of the record keeps the tip
// at 64 bytes, as the caption it repeats.
void tray_record(NOTIFYICONDATAA* data, HWND window) {
  ZeroMemory(data, sizeof *data);
  data->cbSize = NOTIFYICONDATAA_V1_SIZE;
  // Window and ID together identify the icon, so adding, changing and deleting must use the same
  // pair.
  data->hWnd = window;
  data->uID = ID_TRAY_ICON;
}

void tray_add(HWND window, const char* tip) {
  NOTIFYICONDATAA data;
  tray_record(&data, window);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = MSG_TRAY;
  data.hIcon = main_icon_small(main_refresh_state.normal_icon);
  snprintf(data.szTip, 64, "%s", tip);
  Shell_NotifyIconA(NIM_ADD, &data);
}

void tray_menu(HWND window) {
  POINT at;
  GetCursorPos(&at);
  // A popup menu closes on an outside click only when its owner is in the foreground.
  SetForegroundWindow(window);
  // The empty message lets the menu close when the user clicks elsewhere.
  PostMessageA(window, WM_NULL, 0, 0);
  // TPM_RETURNCMD hands back the chosen ID instead of sending WM_COMMAND, so it is posted by hand;
  // 0 means nothing was chosen.
  UINT chosen = TrackPopupMenu(main_system_menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr);
  if (chosen) PostMessageA(window, WM_COMMAND, chosen, 0);
}

// Some task bars (Wine's) look again at which windows deserve a button only
// when a top-level window comes or goes, not when one is hidden: without a
// window coming and going, the hidden window keeps a button that does nothing.
void drop_taskbar_button() {
  HWND nudge = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (nudge) DestroyWindow(nudge);
}

}  // namespace

bool tray_entering() { return entering; }

void tray_enter(HWND window) {
  char caption[MAIN_CAPTION_SIZE];
  main_caption_now(caption);
  SetWindowTextA(window, caption);
  if (!in_tray) tray_add(window, caption);
  entering = true;
  ShowWindow(window, SW_SHOWMINNOACTIVE);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  drop_taskbar_button();
  entering = false;
  in_tray = true;
  system_menu_build();
}

void tray_remove(HWND window) {
  if (!in_tray) return;
  NOTIFYICONDATAA data;
  tray_record(&data, window);
  Shell_NotifyIconA(NIM_DELETE, &data);
  in_tray = false;
}

void tray_leave(HWND window) {
  tray_remove(window);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  system_menu_build();
}

void tray_toggle(HWND window) {
  // Flips only the tray bit and leaves the other bits of the mode alone.
  minimize_mode ^= MINIMIZE_TRAY_BIT;
  if (minimize_mode & MINIMIZE_TRAY_BIT) {
    tray_enter(window);
  } else if (in_tray) {
    tray_leave(window);
  } else {
    ShowWindow(window, SW_SHOWNORMAL);
    system_menu_build();
  }
}

void tray_modify(HWND window, const char* tip, HICON icon) {
  NOTIFYICONDATAA data;
  tray_record(&data, window);
  data.uFlags = NIF_TIP;
  snprintf(data.szTip, 64, "%s", tip);
  // Without an icon NIF_ICON stays unset, and the shell keeps the picture it shows.
  if (icon) {
    data.uFlags |= NIF_ICON;
    data.hIcon = icon;
  }
  Shell_NotifyIconA(NIM_MODIFY, &data);
}

// For a shell that has lost its icons, as when Explorer restarts: in_tray is still set then, so
// tray_enter would not add the icon again.
void tray_readd(HWND window) {
  if (!in_tray) return;
  char caption[MAIN_CAPTION_SIZE];
  main_caption_now(caption);
  tray_add(window, caption);
}

void tray_event(HWND window, LPARAM mouse_event) {
  if (!in_tray) return;
  switch (static_cast<UINT>(mouse_event)) {
    case WM_LBUTTONDOWN:
      main_talk(window, nullptr);
      break;
    case WM_RBUTTONUP:
      tray_menu(window);
      break;
    default:
      break;
  }
}
