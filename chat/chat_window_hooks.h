// What the chat window hands over to other parts of the program: the call's
// debug dump (F12) and the address-book editor on the call's text.
#pragma once
#include "core/call_record.h"
#include "core/globals.h"

// Shows the call record's fields in a report (F12 in a call's windows).
void call_debug_dump(UiWindow owner, CallRecord* record);

// Opens the address-book editor with a call text to add or change.
void address_book_open(UiWindow owner, const char* call);
