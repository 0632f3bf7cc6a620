// Helpers shared by the fuzz targets: connections whose far end has already
// said everything (the input, then end of stream), so that a reader under
// test runs to its end without waiting, and quiet settings for the fakes.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "tests/fake/ui_fake.h"

namespace fuzz {

// Bigger inputs are skipped: they must fit in the sockets' buffers whole.
constexpr size_t MAX_INPUT = 32 * 1024;

// Writes all of `data` to `fd` and ends the stream in that direction.
inline void say_and_stop(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
}

inline void roomy(int fd) {
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// A connected local stream pair (no address; for readers that need none).
inline bool local_pair(int32_t* ours, int32_t* peer) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  roomy(fds[0]);
  roomy(fds[1]);
  *ours = fds[0];
  *peer = fds[1];
  return true;
}

// The loopback listener of this process (made once), and its port.
inline int loopback_listener(uint16_t* port) {
  static int fd = -1;
  static uint16_t bound = 0;
  if (fd == -1) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      perror("fuzz listener");
      abort();
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    bound = ntohs(a.sin_port);
  }
  *port = bound;
  return fd;
}

// Closes at once with a reset (no lingering over unread answers).
inline void close_hard(int fd) {
  if (fd == -1) return;
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

// The accepted far end of `client` (a socket connected to the listener), or
// -1 when it is not there yet. Connections left over from earlier connects
// that gave up are dropped on the way.
inline int32_t accept_for(int32_t client) {
  sockaddr_in mine{};
  socklen_t mine_size = sizeof mine;
  if (getsockname(client, reinterpret_cast<sockaddr*>(&mine), &mine_size) != 0) return -1;
  uint16_t port;
  for (;;) {
    int fd = accept(loopback_listener(&port), nullptr, nullptr);
    if (fd == -1) return -1;
    sockaddr_in theirs{};
    socklen_t theirs_size = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &theirs_size) == 0 && theirs.sin_port == mine.sin_port) {
      roomy(fd);
      return fd;
    }
    close_hard(fd);
  }
}

// A connected TCP pair over loopback: readers that need the connection's
// addresses (the chat's keys) get real ones.
inline bool loopback_pair(int32_t* ours, int32_t* peer) {
  uint16_t port;
  loopback_listener(&port);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd == -1) return false;
  roomy(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  int32_t other = -1;
  for (int i = 0; i < 20000 && other == -1; ++i) {
    other = accept_for(fd);
    if (other == -1) usleep(50);
  }
  if (other == -1) {
    close(fd);
    return false;
  }
  *ours = fd;
  *peer = other;
  return true;
}

// Defaults, with the messages file and the log going nowhere.
inline void quiet_settings() {
  settings_defaults();
  snprintf(MesgFil, sizeof MesgFil, "/dev/null");
  snprintf(LogsFil, sizeof LogsFil, "/dev/null");
  snprintf(NoteFil, sizeof NoteFil, "/dev/null");
  ui_fake::reset();
}

}  // namespace fuzz
