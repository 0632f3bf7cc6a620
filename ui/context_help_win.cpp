// Context-help mode of our own: not every system carries out the context-help
// system command, and the "?" buttons must work everywhere.
#include "ui/context_help_win.h"

namespace {

// The control of the dialog under a screen point, or the dialog itself; null
// when the point lies outside the dialog. Disabled controls and labels count:
// they have help too.
HWND control_at(HWND dialog, POINT screen) {
  RECT frame;
  GetWindowRect(dialog, &frame);
  if (!PtInRect(&frame, screen)) return nullptr;
  POINT client = screen;
  ScreenToClient(dialog, &client);
  HWND child = ChildWindowFromPointEx(dialog, client, CWP_SKIPINVISIBLE);
  return child ? child : dialog;
}

void send_help(HWND dialog, HWND control, POINT screen) {
  HELPINFO info = {};
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = control == dialog ? 0 : GetDlgCtrlID(control);
  info.hItemHandle = control;
  info.dwContextId = GetWindowContextHelpId(control);
  info.MousePos = screen;
  SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

void context_help_mode(HWND dialog) {
  HCURSOR help_cursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_HELP));
  SetCapture(dialog);
  SetCursor(help_cursor);
  HWND chosen = nullptr;
  POINT at = {};
  MSG message;
  for (;;) {
    if (GetCapture() != dialog) break;
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
      if (message.message == WM_QUIT) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    UINT m = message.message;
    if (m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN) {
      GetCursorPos(&at);
      chosen = control_at(dialog, at);
      break;
    }
    if (m == WM_RBUTTONDOWN || m == WM_NCRBUTTONDOWN || (m == WM_KEYDOWN && message.wParam == VK_ESCAPE)) break;
    if (m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE) {
      SetCursor(help_cursor);
      continue;
    }
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SYSKEYDOWN || m == WM_SYSCHAR) continue;
    if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (GetCapture() == dialog) ReleaseCapture();
  if (chosen) send_help(dialog, chosen, at);
}
