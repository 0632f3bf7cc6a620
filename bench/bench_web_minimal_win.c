/* The fastest web server this benchmark knows how to write for Windows: the
   answer is made once at start (header and page), and several threads each
   accept, receive once, send the answer in one send and close. No reading
   of the request, no limits, no files per request: the ceiling under the
   same Wine, for bench_web.py.
     i686-w64-mingw32-gcc-posix -O2 -static bench_web_minimal_win.c -lws2_32
   Usage: minimal.exe PORT FILE */
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define THREADS 8

static SOCKET listener;
static char answer[65536];
static int answer_length;

static DWORD WINAPI serve(LPVOID unused) {
  (void)unused;
  char request[2048];
  for (;;) {
    SOCKET c = accept(listener, NULL, NULL);
    if (c == INVALID_SOCKET) continue;
    if (recv(c, request, sizeof request, 0) > 0) send(c, answer, answer_length, 0);
    closesocket(c);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  char body[32768];
  FILE* f = fopen(argv[2], "rb");
  if (!f) return 1;
  size_t length = fread(body, 1, sizeof body, f);
  fclose(f);
  answer_length = snprintf(answer, sizeof answer,
                           "HTTP/1.0 200 OK\r\nServer: minimal\r\nConnection: close\r\nContent-Type: text/html\r\n"
                           "Content-Length: %u\r\n\r\n",
                           (unsigned)length);
  memcpy(answer + answer_length, body, length);
  answer_length += (int)length;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons((u_short)atoi(argv[1]));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&at, sizeof at) != 0 || listen(listener, 1024) != 0) return 1;
  printf("listening\n");
  fflush(stdout);
  for (int i = 1; i < THREADS; ++i) CloseHandle(CreateThread(NULL, 0, serve, NULL, 0, NULL));
  serve(NULL);
  return 0;
}
