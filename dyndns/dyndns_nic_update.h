// One update by the providers' common protocol, and when automatic mode
// asks for one: it follows the public address (the one the provider
// reports, or the one a check address shows) and respects the answers that
// tell a client to stop.
#pragma once
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

// Seconds an automatic update waits after one that was not confirmed.
constexpr int DYNDNS_RETRY_SECONDS = 600;

// As dyndns_update (0 confirmed, 1 not, -1 account incomplete).
int dyndns_nic_update(UiWindow window, UiWindow list, int activate, CallRecord* record);

// The automatic check of one timer tick: true when an update is due. With
// DynaProto 0 the local address is compared with DynaAddr, as always.
bool dyndns_auto_due(UiWindow list, CallRecord* record);

// Forgets the failures and addresses this run remembers, as for a new account.
void dyndns_nic_forget();
