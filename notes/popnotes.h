// Popnote windows.
#pragma once
#include "core/call_record.h"

// Registers the popnote window class and reopens the kept popnotes.
void notes_register_and_restore();
// Closes every popnote, writing the kept-popnotes file, and unregisters the class.
void notes_close_all();
// Takes a received popnote from an answering thread's record (on the main
// thread, command 32771): the record's mesg text now belongs to the notes and
// record->mesg is set to nullptr, which tells the answering thread it was taken.
void popnote_received(CallRecord* record);
