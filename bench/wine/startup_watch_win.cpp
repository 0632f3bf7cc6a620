// Starts a program and measures how long it takes until a visible top-level
// window whose caption starts with a given text exists; then ends that
// program (the one it started, by its handle). Prints the milliseconds.
// Usage: startup_watch.exe CAPTION_PREFIX "COMMAND LINE" [CURRENT_FOLDER]
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

struct Search {
  const char* prefix;
  DWORD pid;
  bool found;
};

BOOL CALLBACK look(HWND w, LPARAM p) {
  Search* s = reinterpret_cast<Search*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->pid || !IsWindowVisible(w)) return TRUE;
  char caption[256] = "";
  GetWindowTextA(w, caption, sizeof caption);
  if (strncmp(caption, s->prefix, strlen(s->prefix)) != 0) return TRUE;
  s->found = true;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER freq, start, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(nullptr, argv[2], nullptr, nullptr, FALSE, 0, nullptr, argc > 3 ? argv[3] : nullptr, &si, &pi))
    return 1;
  Search s{argv[1], pi.dwProcessId, false};
  double ms = -1;
  for (int i = 0; i < 30000 && !s.found; ++i) {
    EnumWindows(look, reinterpret_cast<LPARAM>(&s));
    QueryPerformanceCounter(&now);
    if (s.found)
      ms = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
    else
      Sleep(1);
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  printf("%.1f\n", ms);
  return ms < 0 ? 1 : 0;
}
