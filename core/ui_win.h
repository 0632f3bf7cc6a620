// Window helpers shared by every dialog of the program. Windows-only header:
// include it from *_win.cpp files. (Portable code uses core/ui_port.h.)
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "core/report_layout.h"
#include "core/ui_port.h"

// The main window took the refresh ui_notify_main posted: the next change
// posts another.
void ui_refresh_taken();

// A window's own state, kept in one slot, GWLP_USERDATA: every window has
// it, plain windows and dialogs alike, where DWLP_USER exists only in
// dialogs. Null until set; set null again when the state goes.
void window_set_state(HWND window, const void* state);
void* window_state_pointer(HWND window);
template <class T>
T* window_state(HWND window) {
  return static_cast<T*>(window_state_pointer(window));
}

// Formats (at most 8,191 characters) and sets the text of a dialog control.
void set_item_textf(HWND dialog, int id, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Sets a dialog edit control's length limit, then its text.
void set_limited_text(HWND dialog, int id, int limit, const char* text);

// Measures a text line by line (lines end at LF) with `font`, or the
// window's own font when null: the widest line's width and the number of
// lines times the tallest line's height. False when nothing could be measured.
bool text_extent(HWND window, const char* text, HFONT font, int* width, int* height);

// Measures one line in a device context (its selected font); `context` is the HDC.
TextSize measure_line_in_dc(const char* line, size_t length, void* context);

// The window's normal-position rectangle; each output may be null.
bool window_rect(HWND window, int* left, int* top, int* width, int* height);

// Bits of trim_system_menu: what to add after removing Maximize and Size.
constexpr int TRIM_ADD_MINIMIZE = 1;  // "Mi&nimize"
constexpr int TRIM_ADD_HELP = 2;      // "&Help" (context help)
void trim_system_menu(HWND dialog, int bits);

// Flashes the caption of a window ten times, 100 ms apart, counting in the
// call's record and using a timer of the given id on the window. The window
// needs to do nothing with the timer: the ticks go to the helper.
struct CallRecord;
void flash_window(HWND window, UINT_PTR timer_id, CallRecord* record);

// The shell's folder picker, limited to file-system folders. On success the
// chosen path, with a trailing backslash, is in `result`; 1, else 0.
int browse_folder(HWND owner, const char* title, char* result, size_t capacity);
// The folder picker, wide: the chosen folder ending in a backslash, empty when
// cancelled. For names that must keep letters the code page lacks.
std::wstring browse_folder_wide(HWND owner, const char* title);

// The save-file picker opening in the folder of `proposed` with its file name
// proposed (a path without a backslash is taken as the folder). `filter` is
// in the picker's form: pairs of NUL-ended texts, ending with an empty one.
// On success the chosen path goes to `result` (when given) and becomes the
// text of control `control` (when not 0); 1, else 0.
int save_file_dialog(HWND owner, int control, const char* proposed, char* result, size_t capacity, const char* filter,
                     const char* title, DWORD extra_flags);

// The help popup (dialog 306) for a help request (WM_HELP's HELPINFO): the
// text of the request's control id at the request's screen point.
void help_popup(HWND owner, const HELPINFO* request);

// Hover tips: call on every WM_SETCURSOR of a dialog with a status line
// (control 5264), passing wParam's window and LOWORD(lParam)'s hit-test code.
void status_tip(HWND dialog, HWND under_mouse, int hit_test);
// Gives a control a tip of its own in place of its tips-file entry, while
// its state needs saying; null gives the entry back. The text must outlive
// the setting (a static buffer).
void status_tip_own(HWND control, const char* text);

// The standard answer of a dialog procedure to WM_HELP and WM_SETCURSOR:
// true when it handled the message (WM_HELP), false to let it go on.
bool dialog_help_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
