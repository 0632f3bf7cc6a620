// The user-interface port: the few things portable code asks of the windows.
//
// The Windows build links the real implementations from the *_win.cpp files;
// native tests link the fake in tests/fake/, which records every call and
// answers from a script. Subsystems whose protocol code starts windows of their
// own (the incoming-call dialog, the chat window, ...) declare those hand-offs
// in a header of their own folder following the same pattern.
#pragma once
#include "core/core_ids.h"
#include "core/globals.h"

struct CallRecord;
struct CallRequest;

// Dialog templates of the report and question boxes.
constexpr int TEMPLATE_REPORT = IDD_REPORT;      // one button "&Oh"
constexpr int TEMPLATE_QUESTION = IDD_QUESTION;  // "&Yes" (6) / "&No" (7)
constexpr int ID_YES = 6;
constexpr int ID_NO = 7;
constexpr int ID_OH = IDC_REPORT_OH;

// Private window messages and commands of the main window.
constexpr unsigned MSG_TRAY = 0x8000;            // 32768 tray icon callback
constexpr unsigned CMD_OPEN_CONNECTION = 32770;  // command carrying a CallRequest
constexpr unsigned CMD_POPNOTE = 32771;          // command carrying a CallRecord
constexpr unsigned MSG_ENABLE_DIALOG = 0x8004;   // 32772
constexpr unsigned MSG_REFRESH = 0x8005;         // 32773 refresh caption counters
constexpr unsigned MSG_CLOSE_REQUEST = 0x8006;   // 32774 the installer's close request

// Runs a report or question dialog modally on the calling thread; returns the
// id of the button pressed. Falls back to a message box when the dialog
// cannot be made.
int alert_box(int dialog_template, UiWindow owner, int icon, const char* caption, const char* text);

// Formatted reports (template 422) and Yes/No questions (template 400, 6 or 7).
int alertf(UiWindow owner, int icon, const char* caption, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int askf(UiWindow owner, int icon, const char* caption, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

// Serves every message waiting in the calling thread's queue, then returns.
void ui_pump();

// Nudges the main window to refresh its counters (posts 32773 unless BlinkIcon).
void ui_notify_main();

// Plays a sound file of the program's folder asynchronously ("ringin.wav", ...);
// a null or empty name stops the sound that is playing.
void ui_play_sound(const char* file);

// Formats (at most 8,191 characters) and sets a window's text.
void set_window_textf(UiWindow window, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Starts a program (command line as typed) and waits for its end while the
// calling thread's windows stay alive; `window` is hidden meanwhile. Returns 1
// when the program could not be started (nothing is shown), else 0.
int run_and_wait(UiWindow window, const char* command);

// Asks the shell to "open" a document, folder or web address; a failure is
// reported with the caption "The application is not available.".
void shell_open(UiWindow owner, const char* target);

// Shows the help popup for a help id at the mouse position, or at the centre of
// the work area when `centred` is set.
void help_at(UiWindow owner, int id, int centred);

// Like help_at with no owner, centred, but only once the calling thread's
// message loop runs idle: start-up goes on (the main window opens, calls are
// answered) while the popup waits to be read.
void help_centred_later(int id);

// Reads a window's placement as the 44-byte structure stored in the settings
// (length, flags, show command, min and max position, normal rectangle);
// false when the window has none.
bool ui_window_placement(UiWindow window, unsigned char placement[WINDOW_PLACEMENT_SIZE]);

// Opens the About box, at most one at a time; an open one is restored and
// brought to the foreground instead.
void about_open(UiWindow owner);

// Starts a talk thread (the open-connection dialog) for the request, which it
// then owns. 0 when started, -1 when the thread could not be made (the
// request is freed).
int talk_start(CallRequest* request);

// Shows the debug dump of a call record (F12 in the chat panes, the
// file-receive tree and the open-connection dialog's subject field).
void call_dump(UiWindow owner, const CallRecord* record);

// Runs the address-book editor modally. `text` is a buffer of 280 bytes
// holding the starting text; when the user presses Ok it receives the chosen
// entry (at most 279 characters).
void address_book_edit(UiWindow owner, char* text);
