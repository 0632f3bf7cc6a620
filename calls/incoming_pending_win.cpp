// Stand-in for the incoming-call dialog until it exists (the dialog's own file
// replaces this one). It answers as if nobody took the call in time: the
// caller gets the default short reply of the Reply setting, and a text the
// caller prepared is still delivered as a popnote or message.
#include "calls/answer_port.h"

int incoming_call_dialog(CallRecord*) { return ANSWER_TIMEOUT; }
