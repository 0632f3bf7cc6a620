// The dynamic-DNS window (dialog 435).
#pragma once
#include "core/globals.h"

// Restores and raises the window when it exists; otherwise, when DynaEnab is
// not 0, starts its thread ("Can not start thread!", caption "Vesk DynDNS",
// when that fails).
void dyndns_open(UiWindow owner);
