// Request threads on Windows: CreateThread with a small stack reservation.
#include <windows.h>

#include "web/http_thread.h"

namespace {

// Request threads need little stack: their buffers live on the heap.
constexpr SIZE_T REQUEST_STACK_RESERVE = 256 * 1024;

struct ThreadStart {
  void (*body)(void*);
  void* arg;
};

DWORD WINAPI thread_main(LPVOID parameter) {
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  HeapFree(GetProcessHeap(), 0, parameter);
  start.body(start.arg);
  return 0;
}

}  // namespace

bool http_thread_start(void (*body)(void*), void* arg) {
  ThreadStart* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (!start) return false;
  start->body = body;
  start->arg = arg;
  HANDLE thread =
      CreateThread(nullptr, REQUEST_STACK_RESERVE, thread_main, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    HeapFree(GetProcessHeap(), 0, start);
    return false;
  }
  CloseHandle(thread);
  return true;
}
