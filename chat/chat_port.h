// What the chat wire asks of the chat window: its record, its two panes and
// their editing, the status line and frames, the disconnect display, beeps
// and the password dialog 429.
//
// The Windows build links the chat window's implementations (the rich-edit
// pane operations are in chat/pane_win.cpp); native tests link an in-memory
// window and panes (tests/fake/chat_fake.h).
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/call_record.h"
#include "core/globals.h"

// A chat pane (the rich-edit control on Windows). Opaque to portable code.
using ChatPane = void*;

constexpr int CHAT_PANE_LOCAL = 0;   // control 1000, what this user typed
constexpr int CHAT_PANE_REMOTE = 1;  // control 1002, what the partner typed

constexpr int CHAT_PASSWORD_FIELD = 32;  // the field of dialog 429 takes 32 characters...
constexpr int CHAT_PASSWORD_MAX = 31;    // ...of which the first 31 are used

// The chat window's call record, or null when it has none.
CallRecord* chat_window_record(UiWindow window);
// One of the window's panes (CHAT_PANE_LOCAL or CHAT_PANE_REMOTE), or null.
ChatPane chat_window_pane(UiWindow window, int which);
// Sets the status control 1003.
void chat_window_status(UiWindow window, const char* text);
// Runs the window's disconnect display on one of its panes (which closes the
// call's socket when it is still open). The receive worker calls it for the
// remote pane as it ends, from its own thread: the window keeps its record and
// panes until the worker has ended.
void chat_window_disconnect(UiWindow window, int which);

// Editing a pane. Text arrives with explicit lengths and may hold any byte but 0.
void pane_clear(ChatPane pane);
void pane_caret_to_end(ChatPane pane);
void pane_delete_back(ChatPane pane, int count);  // characters before the caret
void pane_insert(ChatPane pane, const char* text, int length);
void pane_scroll_caret(ChatPane pane);
// The number of characters in the pane, and deleting the first `count` of them.
int pane_length(ChatPane pane);
void pane_delete_front(ChatPane pane, int count);
// Lets the pane hold up to `characters` (the control's own limit is lower).
void pane_set_capacity(ChatPane pane, int characters);
// Sets or clears the sunken client edge and the modal-dialog frame, and shows
// the pane again so that the frame is redrawn.
void pane_set_frame(ChatPane pane, bool client_edge, bool modal_frame);
// The recording file of the pane's window while it records, else null; the
// window's call record goes to *record (null when none).
FILE* pane_recording(ChatPane pane, CallRecord** record);

// One beep of the system's default sound.
void chat_beep();

// Dialog 429 ("Password:"), modal on the calling thread: shows the prompt,
// the field starts empty. 1 on OK with the typed text (at most capacity - 1
// characters, NUL-terminated) in `password`, 0 on Cancel.
int password_dialog(UiWindow owner, const char* prompt, char* password, int capacity);
