/* The floor for a web server of this design: a bare thread-per-connection
   HTTP/1.0 server for Windows, run under the same Wine as vesk.exe by
   bench_web.py. One thread per accepted connection (default stack), one
   receive of the request, the file read and sent with its header, then close.
   Built by the benchmark itself:
     i686-w64-mingw32-gcc-posix -O2 -static bench_web_bare_win.c -lws2_32
   Usage: bare.exe PORT FILE */
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* page_path;

static DWORD WINAPI answer(LPVOID parameter) {
  SOCKET c = (SOCKET)(UINT_PTR)parameter;
  char request[1024];
  int n = recv(c, request, sizeof request - 1, 0);
  if (n > 0) {
    char body[16384];
    size_t length = 0;
    FILE* f = fopen(page_path, "rb");
    if (f) {
      length = fread(body, 1, sizeof body, f);
      fclose(f);
    }
    char header[256];
    int h = snprintf(header, sizeof header,
                     "HTTP/1.0 200 OK\r\nServer: bare\r\nConnection: close\r\nContent-Type: text/html\r\n"
                     "Content-Length: %u\r\n\r\n",
                     (unsigned)length);
    send(c, header, h, 0);
    send(c, body, (int)length, 0);
  }
  shutdown(c, SD_SEND);
  closesocket(c);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  page_path = argv[2];
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons((u_short)atoi(argv[1]));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, (struct sockaddr*)&at, sizeof at) != 0 || listen(s, 1024) != 0) return 1;
  printf("listening\n");
  fflush(stdout);
  for (;;) {
    SOCKET c = accept(s, NULL, NULL);
    if (c == INVALID_SOCKET) continue;
    HANDLE t = CreateThread(NULL, 0, answer, (LPVOID)(UINT_PTR)c, 0, NULL);
    if (t)
      CloseHandle(t);
    else
      closesocket(c);
  }
}
