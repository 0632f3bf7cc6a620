// The accept loop of the bare floors: every connection on the port of
// argv[1] gets a thread of its own running `answer` (which closes it).
#pragma once
#include <winsock2.h>

#include <windows.h>

#include <cstdlib>

inline int thread_per_connection(int argc, char** argv, LPTHREAD_START_ROUTINE answer, u_long address) {
  if (argc < 2) return 2;
  WSADATA data;
  WSAStartup(MAKEWORD(1, 1), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(atoi(argv[1])));
  a.sin_addr.s_addr = htonl(address);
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
