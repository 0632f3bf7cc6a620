// Detached threads on Windows, with a reservation rather than a commit size.
#include <windows.h>

#include <process.h>

#include "platform/thread.h"

namespace {

// Hands a function and its argument to a detached thread in a heap block, which the new thread
// copies and frees before it runs the function, or the starter frees when no thread was made.
struct Start {
  void (*body)(void*);
  void* arg;
};

unsigned __stdcall run(void* p) {
  Start start = *static_cast<Start*>(p);
  HeapFree(GetProcessHeap(), 0, p);
  start.body(start.arg);
  return 0;
}

}  // namespace

bool sys_thread_start(void (*body)(void*), void* arg, size_t stack_bytes) {
  Start* start = static_cast<Start*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Start)));
  if (!start) return false;
  start->body = body;
  start->arg = arg;
  uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run, start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) {
    HeapFree(GetProcessHeap(), 0, start);
    return false;
  }
  // Closing the handle does not stop the thread.
  CloseHandle(reinterpret_cast<HANDLE>(h));
  return true;
}
