// The floor for the start-up benchmark: a Windows program that only opens
// one top-level window (caption from the command line) and runs its loop.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR caption, int show) {
  WNDCLASSA c{};
  c.lpfnWndProc = DefWindowProcA;
  c.hInstance = instance;
  c.lpszClassName = "floor";
  RegisterClassA(&c);
  HWND w = CreateWindowA("floor", caption, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, instance, nullptr);
  ShowWindow(w, show);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
