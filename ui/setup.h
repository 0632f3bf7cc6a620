// The Setup dialog (dialog 310).
#pragma once
#include "core/globals.h"

// Opens Setup modally; when it is already open, restores it and brings it to
// the foreground instead. The main window calls it with no owner.
void setup_open(UiWindow owner);
