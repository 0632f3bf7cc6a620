// The floor for the greeting benchmark: the plainest thread-per-connection
// greeter a Windows program can be. It accepts, gives each connection a
// thread of its own, sends a greeting of the same length as Vesk's, waits up
// to 60 s for one line and hangs up. Usage: bare_greeter.exe PORT
#include <cstdio>
#include <cstdlib>

#include "thread_per_connection.h"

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

int main(int argc, char** argv) { return thread_per_connection(argc, argv, answer, INADDR_ANY); }
