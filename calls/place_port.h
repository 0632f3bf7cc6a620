// What placing a call asks of the open-connection dialog. The Windows build
// links the dialog's own implementations (ui/talk_dialog_win.cpp, the
// personal-call dialog in calls/verify_dialog_win.cpp); native tests link the
// recording stand-ins of tests/fake/place_fake.cpp.
#pragma once
#include "core/call_record.h"
#include "core/globals.h"

// Controls and results of the open-connection dialog that the call code uses.
constexpr int TALK_STATUS = 5010;
constexpr int TALK_TO = 1006;
constexpr int TALK_TEXT = 5014;
constexpr int BTN_CHAT = 5004;
constexpr int BTN_MESSAGE = 5005;
constexpr int BTN_POPNOTE = 5002;
constexpr int BTN_EMAIL = 5003;
constexpr int BTN_DYNAPOST = 5009;
constexpr int BTN_CANCEL = 5286;
constexpr int TALK_END_CANCEL = 2;     // the dialog's cancel result
constexpr int TALK_END_CHAT = 5004;    // the Talk thread opens the chat window

// The personal-call dialog (401) and its buttons.
constexpr int IDD_VERIFY = 401;
constexpr int VERIFY_YES = 5231;
constexpr int VERIFY_NO = 5232;
constexpr int VERIFY_MAIL = 5227;

// Copies the dialog's To text (at most capacity - 1 characters).
void place_target_text(UiWindow dialog, char* out, int capacity);
// Shows a text in the status control 5010.
void place_status(UiWindow dialog, const char* text);
// Busy state: only CANCEL usable while an action runs.
void place_busy(UiWindow dialog);
void place_minimize(UiWindow dialog);
// Brings a minimised (or hidden) dialog back.
void place_restore(UiWindow dialog);
// Ends the modal dialog with a result (5004 chat, 2 cancel).
void place_end(UiWindow dialog, int result);
// Runs the personal-call dialog 401 owned by the dialog: the button pressed.
int place_verify(UiWindow dialog, CallRecord* record);
// Timer 3, the ring-back timer (1 second).
void place_timer_start(UiWindow dialog);
void place_timer_stop(UiWindow dialog);
// Flashes the dialog's caption (timer 4).
void place_flash(UiWindow dialog);

// Applies the enabling rules of the open-connection dialog (idle state).
void open_connection_enable(UiWindow dialog);
