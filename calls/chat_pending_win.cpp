// Stand-in for the chat window until it exists (the chat window's file
// replaces this one): the window cannot be made, so an accepted chat ends
// with the apology reply.
#include "calls/answer_port.h"

int chat_window_run(CallRecord*) { return -1; }
