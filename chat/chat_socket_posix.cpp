// The local address of a connected socket (POSIX sockets).
#include <netinet/in.h>
#include <sys/socket.h>

#include "chat/privacy.h"

uint32_t chat_socket_address(int32_t sock) {
  if (sock == -1) return 0;
  sockaddr_in own{};
  socklen_t size = sizeof own;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&own), &size) != 0 || own.sin_family != AF_INET) return 0;
  return own.sin_addr.s_addr;
}
