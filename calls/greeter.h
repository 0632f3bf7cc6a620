// The greeter: one thread greets every new caller and waits, on all of them at
// once, for the call line and, for a message or popnote, for its body. A
// caller gets an answering thread of its own only once its request is
// complete (or its time has passed), so a crowd of silent or slow callers
// costs a socket and a bounded buffer each, never a thread.
#pragma once
#include <cstdint>

#include "platform/sock.h"

// Callers held while they have not yet sent their call line; when the table
// is full the longest-silent one makes room for the newcomer.
constexpr int GREETER_MAX_PENDING = 1024;
// Longest call line taken, line end included; a longer one is refused.
constexpr int GREETER_LINE_MAX = 1023;
// Answering threads at once; a complete call beyond them waits for one.
constexpr int ANSWER_THREADS_MAX = 48;
// Complete calls waiting for a thread at most (each up to the call-line time
// limit); a call beyond them is refused (closed).
constexpr int GREETER_QUEUE_MAX = 512;
// Entries of the table that one address may hold (loopback excepted).
constexpr int GREETER_SHARE_MAX = 64;
// The tables above are shared out among this many greeters on the one
// listening socket, each on a thread of its own waiting on its callers and
// the listener: every socket call is a round trip to the system (under Wine,
// to its server), and callers greeted one after another on one thread wait
// for each other's. Each greeter takes its share of every limit, so that the
// limits hold for all of them together.
constexpr int GREETER_SHARDS = 4;
// Stack reservation of an answering thread (it runs dialogs and the chat window).
constexpr int ANSWER_THREAD_STACK = 256 * 1024;

struct Greeter;

// A greeter for connections accepted from `listener` (made non-blocking,
// lingering off) with one of `shares` equal shares of the limits above;
// nullptr without memory.
Greeter* greeter_new(int32_t listener, int shares = 1);
// Closes every caller still waiting and releases the greeter.
void greeter_free(Greeter* g);
// One round: waits up to `slice_ms` for the listening socket or any waiting
// caller, takes what arrived, accepts newcomers, hands complete or expired
// calls to answering threads.
void greeter_round(Greeter* g, int slice_ms);
// Callers waiting for their call line now.
int greeter_pending(const Greeter* g);
