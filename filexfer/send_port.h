// The hand-over of files to the file sender: from a drop on a window, or from
// a list of paths (NUL-separated, ending with an empty one).
#pragma once
#include "core/call_record.h"
#include "core/globals.h"

// Collects the dropped paths (`drop` is the system's drop handle; the caller
// finishes the drop afterwards) and starts sending them to the source
// record's host.
void send_files_drop(UiWindow target, void* drop, CallRecord* source);

// Starts one transfer of the listed paths (in UTF-8, as the pickers give them)
// to the source record's host.
void send_files_start(UiWindow owner, const char* paths, CallRecord* source);
