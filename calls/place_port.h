// What placing a call asks of the open-connection dialog. The Windows build
// links the dialog's own implementations (ui/talk_place_port_win.cpp, the
// personal-call dialog in calls/verify_dialog_win.cpp); native tests link the
// recording stand-ins of tests/fake/place_fake.cpp.
#pragma once
#include "calls/verify_ids.h"
#include "core/call_record.h"
#include "core/globals.h"

// The actions of the open-connection dialog; its buttons carry the same
// numbers as their ids.
constexpr int PLACE_CHAT = 5004;
constexpr int PLACE_MESSAGE = 5005;
constexpr int PLACE_POPNOTE = 5002;
constexpr int PLACE_EMAIL = 5003;
constexpr int PLACE_DYNAPOST = 5009;
constexpr int PLACE_CANCEL = 5286;  // stops the action that runs

// What the dialog is ended with.
constexpr int PLACE_END_CANCEL = 2;
constexpr int PLACE_END_CHAT = PLACE_CHAT;  // the talk thread opens the chat window

// Copies the dialog's To text (at most capacity - 1 characters).
void place_target_text(UiWindow dialog, char* out, int capacity);
// Shows a text in the status control 5010.
void place_status(UiWindow dialog, const char* text);
// Busy state: only CANCEL usable while an action runs.
void place_busy(UiWindow dialog);
void place_minimize(UiWindow dialog);
// Brings a minimised (or hidden) dialog back.
void place_restore(UiWindow dialog);
// Ends the modal dialog with a result (PLACE_END_CHAT or PLACE_END_CANCEL).
void place_end(UiWindow dialog, int result);
// Runs the personal-call dialog 401 owned by the dialog: the button pressed
// (VERIFY_YES, VERIFY_NO, VERIFY_MAIL) or 2 when it was closed.
int place_verify(UiWindow dialog, CallRecord* record);
// Timer 3, the ring-back timer (1 second).
void place_timer_start(UiWindow dialog);
void place_timer_stop(UiWindow dialog);
// Flashes the dialog's caption (timer 4).
void place_flash(UiWindow dialog);

// Applies the enabling rules of the open-connection dialog (idle state).
void open_connection_enable(UiWindow dialog);
