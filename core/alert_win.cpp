// The report (422) and question (400) dialogs, sized to their text.
#include <windows.h>

#include "core/core_ids.h"
#include "core/report_layout.h"
#include "core/ui_win.h"

namespace {
// Lives on alert_box's stack. The dialog keeps only a pointer to it, which holds because
// DialogBoxParamA returns only once the dialog is gone.
struct AlertArgs {
  int icon;
  const char* caption;
  const char* text;
  HICON loaded;  // an icon we loaded, released with the dialog
};

// A control the template lacks measures 0 by 0.
TextSize control_size(HWND control) {
  RECT r{0, 0, 0, 0};
  if (control) GetWindowRect(control, &r);
  return TextSize{r.right - r.left, r.bottom - r.top};
}

// The rectangle is in the dialog's client coordinates. An absent control is skipped, so one layout
// serves templates with different buttons. FALSE leaves out the repaint, as the moves happen
// before the dialog is first shown.
void place(HWND dialog, int id, const LayoutRect& r) {
  if (HWND control = GetDlgItem(dialog, id)) MoveWindow(control, r.x, r.y, r.w, r.h, FALSE);
}

// Sizes the dialog to the layout's client size and centres it on the work
// area, as the template's DS_CENTER placed it at its first size.
void size_and_centre(HWND dialog, int client_w, int client_h) {
  // The frame grows outwards from the client area, so left and top turn negative. With 3-pixel
  // borders and a 20-pixel caption, a 300 by 120 client becomes (-3, -23, 303, 123), hence a
  // window of 306 by 146.
  RECT r{0, 0, client_w, client_h};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
  int w = r.right - r.left;
  int h = r.bottom - r.top;
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  int x = work.left + (work.right - work.left - w) / 2;
  int y = work.top + (work.bottom - work.top - h) / 2;
  // A dialog larger than the work area would start outside it: 1000 wide on 800 gives x = -100.
  // Pinning it to the left and top edges keeps the caption within reach.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(dialog, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void init_alert(HWND dialog, AlertArgs* args) {
  // Stored first, so that WM_DESTROY can find the icon loaded below.
  window_set_state(dialog, args);
  SetWindowTextA(dialog, args->caption ? args->caption : "Vesk");
  HWND icon = GetDlgItem(dialog, IDC_REPORT_ICON);
  if (args->icon) {
    args->loaded = static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(args->icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    // The static control does not take ownership of the icon; WM_DESTROY releases it.
    if (args->loaded && icon) SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(args->loaded), 0);
  }

  const char* text = args->text ? args->text : "";
  HWND text_control = GetDlgItem(dialog, IDC_REPORT_TEXT);
  TextSize measured{0, 0};
  text_extent(text_control ? text_control : dialog, text, nullptr, &measured.w, &measured.h);
  HWND yes = GetDlgItem(dialog, ID_YES);
  // The Yes button's size stands for both answers; a template without one is measured by its
  // single button.
  TextSize button = control_size(yes ? yes : GetDlgItem(dialog, IDC_REPORT_OH));
  ReportLayout l = report_layout(measured, control_size(icon), button.w, button.h);

  place(dialog, IDC_REPORT_TEXT, l.text);
  place(dialog, IDC_REPORT_ICON, l.icon);
  place(dialog, ID_YES, l.yes);
  place(dialog, ID_NO, l.no);
  place(dialog, IDC_REPORT_OH, l.oh);
  SetDlgItemTextA(dialog, IDC_REPORT_TEXT, text);
  size_and_centre(dialog, l.width, l.height);
}

INT_PTR CALLBACK alert_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      init_alert(dialog, reinterpret_cast<AlertArgs*>(lparam));
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      if (id == ID_YES || id == ID_NO || id == IDC_REPORT_OH) {
        EndDialog(dialog, id);
        return TRUE;
      }
      if (id == IDCANCEL) {  // Esc or the close box: the report's only answer, or No
        EndDialog(dialog, GetDlgItem(dialog, IDC_REPORT_OH) ? IDC_REPORT_OH : ID_NO);
        return TRUE;
      }
      return FALSE;
    }
    case WM_HELP:
      help_popup(dialog, reinterpret_cast<const HELPINFO*>(lparam));
      return TRUE;
    case WM_DESTROY: {
      // The state is null if the dialog is destroyed before WM_INITDIALOG has run.
      auto* args = window_state<AlertArgs>(dialog);
      if (args && args->loaded) {
        DestroyIcon(args->loaded);
        args->loaded = nullptr;
      }
      return FALSE;
    }
  }
  return FALSE;
}
}  // namespace

int alert_box(int dialog_template, UiWindow owner, int icon, const char* caption, const char* text) {
  AlertArgs args{icon, caption, text ? text : "", nullptr};
  HWND parent = static_cast<HWND>(owner);
  // A stale owner handle would make the dialog fail, so it opens without an owner instead.
  if (parent && !IsWindow(parent)) parent = nullptr;
  INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialog_template), parent, alert_proc,
                                   reinterpret_cast<LPARAM>(&args));
  // The button ids are positive, while DialogBoxParamA reports failure as 0 or -1.
  if (result > 0) return static_cast<int>(result);
  // No dialog could be made: a plain message box asks instead.
  return MessageBoxA(parent, args.text, caption ? caption : "Vesk", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
}
