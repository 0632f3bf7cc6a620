// The Messages window (class "vesk:mesg").
#pragma once
#include "core/globals.h"

UiWindow messages_window_create();
void messages_window_destroy();
