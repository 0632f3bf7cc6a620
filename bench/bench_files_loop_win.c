/* The floor for the file-transfer design: one file moved in blocks over one
 * connection with plain blocking Winsock calls, in the same shape as a file
 * call (request line, the raw bytes, ".\r\n", acknowledgement), with no window,
 * no progress and no time limits. Built and run under Wine by bench_files.py.
 *
 *   files_loop recv PORT OUTFILE SIZE BLOCK   listens, requests, stores; prints "ms bytes"
 *   files_loop send PORT INFILE BLOCK         connects and serves the one request
 *   files_loop recvmany PORT OUTDIR COUNT SIZE  listens, requests COUNT files of SIZE bytes
 *                                             one after another, stores each; prints "ms count"
 *   files_loop sendmany PORT INDIR SIZE       connects and serves INDIR\fNNNN per request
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

static struct sockaddr_in loopback(unsigned short port) {
  struct sockaddr_in at;
  memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return at;
}

/* Listens on the loopback port, says so on stdout, and takes one caller. */
static SOCKET accept_one(unsigned short port) {
  SOCKET server = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at = loopback(port);
  if (bind(server, (struct sockaddr*)&at, sizeof at) != 0 || listen(server, 1) != 0) return INVALID_SOCKET;
  printf("listening\n");
  fflush(stdout);
  return accept(server, NULL, NULL);
}

static SOCKET connect_to(unsigned short port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in at = loopback(port);
  if (connect(s, (struct sockaddr*)&at, sizeof at) != 0) return INVALID_SOCKET;
  return s;
}

static int receive(unsigned short port, const char* path, unsigned long size, int chunk) {
  SOCKET s = accept_one(port);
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
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return 1;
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

/* Small lines go out at once: the best a bare loop can do for one exchange per file. */
static void no_delay(SOCKET s) {
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof on);
}

/* Many small files: one request and one answer per file, as a copy pass is. */
static int receive_many(unsigned short port, const char* folder, int count, int size) {
  SOCKET s = accept_one(port);
  if (s == INVALID_SOCKET) return 1;
  no_delay(s);
  DWORD start = GetTickCount();
  for (int i = 1; i <= count; ++i) {
    char line[128], path[600];
    sprintf(line, "Veskf: send file %d now.\r\n", i);
    send(s, line, (int)strlen(line), 0);
    sprintf(path, "%s\\f%04d", folder, i);
    FILE* out = fopen(path, "wb");
    if (!out) return 1;
    int remaining = size;
    while (remaining > 0) {
      int n = recv(s, block, remaining, 0);
      if (n <= 0 || fwrite(block, 1, (size_t)n, out) != (size_t)n) return 1;
      remaining -= n;
    }
    fclose(out);
    if (read_line(s, line, sizeof line) != 3 || strcmp(line, ".\r\n") != 0) return 1;
    const char ack[] = "Veskf: file received OK.\r\n";
    send(s, ack, (int)strlen(ack), 0);
  }
  printf("%lu %d\n", (unsigned long)(GetTickCount() - start), count);
  closesocket(s);
  return 0;
}

static int serve_many(unsigned short port, const char* folder, int size) {
  SOCKET s = connect_to(port);
  if (s == INVALID_SOCKET) return 1;
  no_delay(s);
  char line[128], path[600];
  while (read_line(s, line, sizeof line) > 0) {
    int number = 0;
    if (sscanf(line, "Veskf: send file %d now.", &number) != 1) continue;
    sprintf(path, "%s\\f%04d", folder, number);
    FILE* in = fopen(path, "rb");
    if (!in || fread(block, 1, (size_t)size, in) != (size_t)size) return 1;
    fclose(in);
    if (send(s, block, size, 0) != size) return 1;
    send(s, ".\r\n", 3, 0);
  }
  closesocket(s);
  return 0;
}

int main(int argc, char** argv) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return 1;
  if (argc == 6 && strcmp(argv[1], "recv") == 0)
    return receive((unsigned short)atoi(argv[2]), argv[3], strtoul(argv[4], NULL, 10), atoi(argv[5]));
  if (argc == 5 && strcmp(argv[1], "send") == 0) return serve((unsigned short)atoi(argv[2]), argv[3], atoi(argv[4]));
  if (argc == 6 && strcmp(argv[1], "recvmany") == 0)
    return receive_many((unsigned short)atoi(argv[2]), argv[3], atoi(argv[4]), atoi(argv[5]));
  if (argc == 5 && strcmp(argv[1], "sendmany") == 0)
    return serve_many((unsigned short)atoi(argv[2]), argv[3], atoi(argv[4]));
  fprintf(stderr, "usage: files_loop recv PORT OUTFILE SIZE BLOCK | send PORT INFILE BLOCK\n");
  return 2;
}
