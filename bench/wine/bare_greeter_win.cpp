// The floor for the greeting benchmark: the plainest thread-per-connection
// greeter a Windows program can be. It accepts, gives each connection a
// thread of its own, sends a greeting of the same length as Vesk's, waits up
// to 60 s for one line and hangs up. Usage: bare_greeter.exe PORT
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD WINAPI answer(void* p) {
  SOCKET c = reinterpret_cast<SOCKET>(p);
  const char greeting[] = "Veskd 0002 81bf Vesk\r\n";
  send(c, greeting, sizeof greeting - 1, 0);
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(c, &rd);
  timeval limit{60, 0};
  char line[1024];
  int used = 0;
  while (used < static_cast<int>(sizeof line) && select(0, &rd, nullptr, nullptr, &limit) > 0) {
    int n = recv(c, line + used, 1, 0);
    if (n <= 0 || line[used] == '\n') break;
    used += n;
  }
  closesocket(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(atoi(argv[1])));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1024) != 0) return 1;
  for (;;) {
    SOCKET c = accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET) continue;
    HANDLE t = CreateThread(nullptr, 0, answer, reinterpret_cast<void*>(c), 0, nullptr);
    if (t)
      CloseHandle(t);
    else
      closesocket(c);
  }
}
