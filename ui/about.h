// The About box (dialog 300).
#pragma once
#include "core/globals.h"

// Opens the About box, at most one at a time; an open one is restored and
// brought to the foreground instead.
void about_open(UiWindow owner);
