// Waiting for room to send, with Windows Sockets' select.
#include <winsock2.h>

#include "filexfer/xfer_io.h"

// The return value 1 covers a timeout as well as room to send: xfer_send_all then tries again and
// keeps the overall deadline itself.
int xfer_wait_writable(int32_t sock, int ms) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(static_cast<SOCKET>(sock), &writable);
  FD_SET(static_cast<SOCKET>(sock), &failed);
  timeval limit;
  limit.tv_sec = ms / 1000;
  // 100 ms becomes 0 seconds and 100000 microseconds.
  limit.tv_usec = (ms % 1000) * 1000;
  const int r = select(0, nullptr, &writable, &failed, &limit);
  if (r < 0 || FD_ISSET(static_cast<SOCKET>(sock), &failed)) return -1;
  return 1;
}
