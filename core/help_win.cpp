// The help popup (dialog 306): a borderless top-most window with a coloured
// frame around the help text of a control, closed by almost anything.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "core/core_ids.h"
#include "core/help_text.h"
#include "core/report_layout.h"
#include "core/resources_win.h"
#include "core/ui_win.h"

namespace {
// One popup's state, allocated by help_popup and reached from the dialog procedure through
// DWLP_USER. The font is created in init_popup and deleted on WM_DESTROY; it stays null when the
// system metrics cannot be read.
struct HelpPopup {
  int id;
  POINT at;
  HFONT font;
  char text[HELP_TEXT_SIZE];
};

// The fallback brush is created once and kept for the life of the process. WM_CTLCOLORDLG hands
// out the same brush again and again, so callers must not delete it.
HBRUSH frame_brush() {
  if (res_brush_help_frame) return res_brush_help_frame;
  static HBRUSH own = CreateSolidBrush(RGB(0, 128, 255));
  return own;
}

// The caller owns the font. On nullptr init_popup leaves the text control with the font it already
// has.
HFONT status_font() {
  NONCLIENTMETRICSA metrics;
  memset(&metrics, 0, sizeof metrics);
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectA(&metrics.lfStatusFont);
}

RECT work_area() {
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return work;
}

// The dialog manager may give the keyboard focus to a text control: keys
// pressed there close the popup as well.
std::atomic<WNDPROC> original_text_proc{nullptr};

LRESULT CALLBACK text_proc(HWND text, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR) {
    EndDialog(GetParent(text), 0);
    return 0;
  }
  return CallWindowProcA(original_text_proc.load(), text, message, wparam, lparam);
}

void catch_keys(HWND text) {
  if (!text) return;
  WNDPROC previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(text_proc)));
  WNDPROC none = nullptr;
  // Only the first procedure is stored, even when popups open on several threads. text_proc
  // forwards to that one for every control it is installed on, so they must all share the same
  // original procedure.
  original_text_proc.compare_exchange_strong(none, previous);
}

void init_popup(HWND dialog, HelpPopup* popup) {
  window_set_state(dialog, popup);
  popup->font = status_font();

  bool centred = true;
  help_text_lookup(popup->id, popup->text, sizeof popup->text, &centred);

  TextSize size{0, 0};
  if (HDC dc = GetDC(dialog)) {
    HGDIOBJ old = popup->font ? SelectObject(dc, popup->font) : nullptr;
    size = help_popup_size(popup->text, measure_line_in_dc, dc);
    if (old) SelectObject(dc, old);
    ReleaseDC(dialog, dc);
  }
  RECT work = work_area();
  LayoutRect r = help_popup_rect(size, popup->at.x - work.left, popup->at.y - work.top, work.right - work.left,
                                 work.bottom - work.top);
  SetWindowPos(dialog, HWND_TOPMOST, r.x + work.left, r.y + work.top, r.w, r.h, SWP_NOACTIVATE);

  catch_keys(GetDlgItem(dialog, IDC_HELP_CENTRED));
  catch_keys(GetDlgItem(dialog, IDC_HELP_LEFT));
  int shown = centred ? IDC_HELP_CENTRED : IDC_HELP_LEFT;
  ShowWindow(GetDlgItem(dialog, centred ? IDC_HELP_LEFT : IDC_HELP_CENTRED), SW_HIDE);
  if (HWND text = GetDlgItem(dialog, shown)) {
    LayoutRect inner = help_text_rect(r);
    MoveWindow(text, inner.x, inner.y, inner.w, inner.h, FALSE);
    if (popup->font) SendMessageA(text, WM_SETFONT, reinterpret_cast<WPARAM>(popup->font), FALSE);
    SetWindowTextA(text, popup->text);
    ShowWindow(text, SW_SHOW);
  }
}

INT_PTR CALLBACK popup_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_popup(dialog, reinterpret_cast<HelpPopup*>(lparam));
      return FALSE;  // the popup keeps no focus of its own on a control
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(frame_brush());
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INFOBK));
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) EndDialog(dialog, 0);
      return FALSE;
    case WM_WINDOWPOSCHANGING: {
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
      if (pos && pos->flags == (SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE)) EndDialog(dialog, 0);
      return FALSE;
    }
    case WM_HELP:
      return TRUE;  // help on the popup itself is ignored
    case WM_DESTROY: {
      auto* popup = window_state<HelpPopup>(dialog);
      if (popup && popup->font) {
        DeleteObject(popup->font);
        popup->font = nullptr;
      }
      return FALSE;
    }
  }
  return FALSE;
}
}  // namespace

void help_popup(HWND owner, const HELPINFO* request) {
  if (!request || help_request_ignored(request->iCtrlId)) return;
  // The text buffer is large: keep it off the stack of the asking thread.
  HelpPopup* popup = static_cast<HelpPopup*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(HelpPopup)));
  if (!popup) return;
  popup->id = request->iCtrlId;
  popup->at = request->MousePos;
  // An owner destroyed in the meantime would keep the dialog from opening; without an owner it can
  // still appear.
  if (owner && !IsWindow(owner)) owner = nullptr;
  // The call is modal and returns after the dialog has ended, so the block can be freed right
  // after it.
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_HELP_POPUP), owner, popup_proc,
                  reinterpret_cast<LPARAM>(popup));
  HeapFree(GetProcessHeap(), 0, popup);
}

void help_at(UiWindow owner, int id, int centred) {
  HELPINFO request;
  memset(&request, 0, sizeof request);
  request.cbSize = sizeof request;
  request.iContextType = HELPINFO_WINDOW;
  request.iCtrlId = id;
  if (centred) {
    RECT work = work_area();
    request.MousePos.x = (work.left + work.right) / 2;
    request.MousePos.y = (work.top + work.bottom) / 2;
  } else {
    DWORD pos = GetMessagePos();
    // Screen positions are signed: on a monitor left of the primary one, the word 0xFFF6 must
    // become -10, not 65526.
    request.MousePos.x = static_cast<short>(LOWORD(pos));
    request.MousePos.y = static_cast<short>(HIWORD(pos));
  }
  help_popup(static_cast<HWND>(owner), &request);
}

namespace {
std::atomic<int> later_id{0};

void CALLBACK show_later(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  help_at(nullptr, later_id.load(), 1);
}
}  // namespace

void help_centred_later(int id) {
  later_id = id;
  // A thread timer: its tick comes only when the queue is otherwise empty,
  // and whichever message loop runs then (the main window's) serves it.
  if (!SetTimer(nullptr, 0, 0, show_later)) help_at(nullptr, id, 1);
}

// True means WM_HELP was dealt with. WM_SETCURSOR updates the status tip but still returns false,
// so that the normal cursor handling can go on.
bool dialog_help_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HELP) {
    help_popup(dialog, reinterpret_cast<const HELPINFO*>(lparam));
    return true;
  }
  if (message == WM_SETCURSOR) status_tip(dialog, reinterpret_cast<HWND>(wparam), LOWORD(lparam));
  return false;
}
