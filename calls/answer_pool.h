// The answering threads: kept after a call and given the next one, so that a
// crowd of callers does not cost a thread start each on the greeter's thread.
#pragma once

// Runs body(arg) on an answering thread: an idle one, else a new one. The
// caller holds an answering slot (answer_slot_take), so at most
// ANSWER_THREADS_MAX run or wait here. False when no thread could be started
// (body is not run).
bool answer_pool_run(void (*body)(void*), void* arg);

// Threads of the pool now, busy or idle.
int answer_pool_threads();
