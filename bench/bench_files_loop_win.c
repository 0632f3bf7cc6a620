/* The floor for the file-transfer design: one file moved in blocks over one
 * connection with plain blocking Winsock calls, in the same shape as a file
 * call (request line, the raw bytes, ".\r\n", acknowledgement), with no window,
 * no progress and no time limits. Built and run under Wine by bench_files.py.
 *
 *   files_loop recv PORT OUTFILE SIZE BLOCK   listens, requests, stores; prints "ms bytes"
 *   files_loop send PORT INFILE BLOCK         connects and serves the one request
 */
#include <winsock2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char block[32768];

static int read_line(SOCKET s, char* line, int capacity) {
  int n = 0;
  while (n < capacity - 1) {
    if (recv(s, line + n, 1, 0) != 1) return -1;
    if (line[n++] == '\n') break;
  }
  line[n] = '\0';
  return n;
}

static int receive(unsigned short port, const char* path, unsigned long size, int chunk) {
  SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, (struct sockaddr*)&at, sizeof at) != 0 || listen(server, 1) != 0) return 1;
  printf("listening\n");
  fflush(stdout);
  SOCKET s = accept(server, NULL, NULL);
  FILE* out = fopen(path, "wb");
  if (s == INVALID_SOCKET || !out) return 1;
  setvbuf(out, NULL, _IOFBF, 65536);
  DWORD start = GetTickCount();
  const char request[] = "Veskf: send file 1 now.\r\n";
  send(s, request, (int)strlen(request), 0);
  unsigned long remaining = size;
  while (remaining > 0) {
    int want = remaining < (unsigned long)chunk ? (int)remaining : chunk;
    int n = recv(s, block, want, 0);
    if (n <= 0) return 1;
    if (fwrite(block, 1, (size_t)n, out) != (size_t)n) return 1;
    remaining -= (unsigned long)n;
  }
  fclose(out);
  char mark[8];
  if (read_line(s, mark, sizeof mark) != 3 || strcmp(mark, ".\r\n") != 0) return 1;
  DWORD ms = GetTickCount() - start;
  const char ack[] = "Veskf: file received OK.\r\n";
  send(s, ack, (int)strlen(ack), 0);
  closesocket(s);
  printf("%lu %lu\n", (unsigned long)ms, size);
  return 0;
}

static int serve(unsigned short port, const char* path, int chunk) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, (struct sockaddr*)&at, sizeof at) != 0) return 1;
  char line[128];
  if (read_line(s, line, sizeof line) <= 0) return 1;
  FILE* in = fopen(path, "rb");
  if (!in) return 1;
  setvbuf(in, NULL, _IOFBF, 65536);
  size_t n;
  while ((n = fread(block, 1, (size_t)chunk, in)) > 0)
    if (send(s, block, (int)n, 0) != (int)n) return 1;
  fclose(in);
  send(s, ".\r\n", 3, 0);
  read_line(s, line, sizeof line);
  closesocket(s);
  return 0;
}

int main(int argc, char** argv) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return 1;
  if (argc == 6 && strcmp(argv[1], "recv") == 0)
    return receive((unsigned short)atoi(argv[2]), argv[3], strtoul(argv[4], NULL, 10), atoi(argv[5]));
  if (argc == 5 && strcmp(argv[1], "send") == 0) return serve((unsigned short)atoi(argv[2]), argv[3], atoi(argv[4]));
  fprintf(stderr, "usage: files_loop recv PORT OUTFILE SIZE BLOCK | send PORT INFILE BLOCK\n");
  return 2;
}
