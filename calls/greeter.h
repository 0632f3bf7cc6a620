// The greeter: one thread greets every new caller and waits, on all of them at
// once, for the call line. A caller gets an answering thread of its own only
// once it has said what it wants (or its wait for the call line has passed),
// so a crowd of silent or slow callers costs a socket and a line buffer each,
// never a thread.
#pragma once
#include <cstdint>

#include "platform/sock.h"

// Callers held while they have not yet sent their call line; when the table
// is full the longest-silent one makes room for the newcomer.
constexpr int GREETER_MAX_PENDING = 1024;
// Longest call line taken, line end included; a longer one is refused.
constexpr int GREETER_LINE_MAX = 1023;
// Answering threads at once; a call beyond them is refused (closed).
constexpr int ANSWER_THREADS_MAX = 48;
// Stack reservation of an answering thread (it runs dialogs and the chat window).
constexpr int ANSWER_THREAD_STACK = 256 * 1024;

struct Greeter;

// A greeter for connections accepted from `listener` (made non-blocking);
// nullptr without memory.
Greeter* greeter_new(int32_t listener);
// Closes every caller still waiting and releases the greeter.
void greeter_free(Greeter* g);
// One round: waits up to `slice_ms` for the listening socket or any waiting
// caller, takes what arrived, accepts newcomers, hands complete or expired
// calls to answering threads.
void greeter_round(Greeter* g, int slice_ms);
// Callers waiting for their call line now.
int greeter_pending(const Greeter* g);
