// One dynamic-DNS update: activation or deactivation of DynaSite at DynaServ.
#pragma once
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

// Adds a text to the list, one entry per line (see dyndns_entries); result
// entries are shown selected.
void dyndns_list_add(UiWindow list, const char* text, bool result);

// Runs one update on the calling (window) thread, pumping its messages while
// it waits; `record` holds the connection, so that CANCEL can hang it up.
// 0 confirmed by the service, 1 not confirmed or failed, -1 the account data
// is incomplete. Progress and the answer go to the list. The whole exchange
// gets ServerTimeout seconds (120 when that is not positive).
int dyndns_update(UiWindow window, UiWindow list, int activate, CallRecord* record);

// The automatic check: true when the local address is known (not 0) and is
// not the one last registered.
bool dyndns_address_changed(uint32_t local_address, int registered_address);
