// The open-connection dialog's pieces that its files share: the dialog
// procedure (talk_dialog_win.cpp), the external editor (talk_editor_win.cpp),
// what placing a call asks of the dialog (talk_place_port_win.cpp) and the
// Talk thread (talk_thread_win.cpp). Windows-only header.
#pragma once
#include <windows.h>

#include "core/call_record.h"
#include "core/ui_win.h"

namespace talk_dialog {

constexpr UINT_PTR RINGBACK_TIMER = 3;
constexpr UINT_PTR FLASH_TIMER = 4;

// The call the dialog places: its window state.
inline CallRecord* dialog_record(HWND dialog) { return window_state<CallRecord>(dialog); }

inline HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

inline void enable(HWND dialog, int id, bool on) { EnableWindow(item(dialog, id), on ? TRUE : FALSE); }

inline void show(HWND dialog, int id, bool on) { ShowWindow(item(dialog, id), on ? SW_SHOW : SW_HIDE); }

inline bool text_empty(HWND dialog, int id) { return GetWindowTextLengthA(item(dialog, id)) == 0; }

}  // namespace talk_dialog

// Runs the dialog on the calling thread for the record: what it was ended
// with (PLACE_END_CHAT, PLACE_END_CANCEL, or 0 or less when it could not open).
INT_PTR talk_dialog_run(CallRecord* record);

// Button 5011: the text goes through the user's editor in a temporary file.
void talk_edit_externally(HWND dialog);
