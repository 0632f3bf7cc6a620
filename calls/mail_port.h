// The hand-over of the open-connection dialog's mail actions to the mail
// sender. Both run on the dialog's thread after the call's target has been
// parsed into the record (host, port).
#pragma once
#include "core/call_record.h"
#include "core/globals.h"

// Sends the call's message (record->mesg) as a mail. 0 on success (the
// dialog has then been ended with the cancel result), non-zero on failure
// (the status text says why; the dialog stays open).
int mail_message(UiWindow dialog, CallRecord* record);

// Sends the address announcement. Same results.
int mail_announcement(UiWindow dialog, CallRecord* record);

// What mail_message and mail_announcement hand to: the mail sender proper.
// `announcement` tells which of the two was asked for.
int mail_send(UiWindow dialog, CallRecord* record, bool announcement);

// Appends the signature file (SignFil) to a text of the given capacity: a CR
// LF first unless the text is empty or ends with a line feed, then the file's
// bytes unchanged. Does nothing when there is no signature file, it cannot be
// read, or it would not fit (text + file + 2 must stay below the capacity).
void signature_append(char* text, int capacity);
