// The open-connection dialog's entry: every CallRequest ends here.
#pragma once
#include "calls/call_record.h"

// Starts a talk thread for the request, which it then owns.
// 0 when started, -1 when the thread could not be made (the request is freed).
int talk_start(CallRequest* request);
