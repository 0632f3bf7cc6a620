// Starting detached threads with a chosen stack reservation. Threads that
// serve callers are many and shallow; the system's default reservation
// (megabytes each) would let a burst of callers use up the address space.
#pragma once
#include <cstddef>

// Starts `body(arg)` on a new detached thread whose stack reserves
// `stack_bytes` (rounded up by the system as it needs). True when it runs;
// false when it could not be made (`arg` is then still the caller's).
bool sys_thread_start(void (*body)(void*), void* arg, size_t stack_bytes);
