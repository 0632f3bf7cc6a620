// The Log window (class "vesk:log").
#pragma once
#include "core/globals.h"

UiWindow log_window_create();
void log_window_destroy();
