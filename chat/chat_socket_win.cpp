// The local address of a connected socket (Windows Sockets).
#include <winsock2.h>

#include "chat/privacy.h"

uint32_t chat_socket_address(int32_t sock) {
  if (sock == -1) return 0;
  sockaddr_in own{};
  int size = sizeof own;
  if (getsockname(static_cast<SOCKET>(sock), reinterpret_cast<sockaddr*>(&own), &size) != 0 ||
      own.sin_family != AF_INET)
    return 0;
  return own.sin_addr.s_addr;
}
