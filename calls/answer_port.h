// The windows that answering a call hands over to, reached from the portable
// answering code. The Windows build links the real ones (*_win.cpp); native
// tests link scripted stand-ins (tests/fake/calls_fake.cpp).
#pragma once
#include "calls/incoming_ids.h"
#include "core/call_record.h"

// Rings the user with the incoming-call dialog, modally on the calling
// (answering) thread, and returns its outcome.
int incoming_call_dialog(CallRecord* record);

// Runs the chat window on the call, modally on the calling thread, until it
// closes: 0, or -1 when the window could not be made.
int chat_window_run(CallRecord* record);

// Runs the file-receive window on a call that announced a file list; returns
// when it closes.
void file_receive_run(CallRecord* record);

// Hands a received popnote (record->mesg, heap text) to the main window
// (command 32771) and pumps the calling thread's messages until the main
// thread has taken the text and set mesg to none. True when the main window
// took it; false when it could not be handed on (the text is then freed).
bool popnote_handoff(CallRecord* record);

// Shows the Messages window: 1 restored and in front, 2 minimised when it is
// hidden (a visible window stays as it is).
void answer_show_messages(int how);

// Gives the process's unused memory back to the system (after the last call).
void process_trim_memory();
