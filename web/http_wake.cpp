// The collector's wake-up line.
#include "web/http_wake.h"

#include <cstring>

#include "platform/sock.h"

namespace {

// Connections looked at for ours before giving up (strangers may come first).
constexpr int TRIES = 16;

CallAddress loopback(uint16_t port) {
  CallAddress a;
  memset(&a, 0, sizeof a);
  a.family = 2;
  sock_parse_dotted("127.0.0.1", &a.address);
  a.port = static_cast<uint16_t>((port >> 8) | (port << 8));  // network order
  return a;
}

}  // namespace

bool http_wake_pair(int32_t listener, uint16_t port, int32_t* wake, int32_t* signal) {
  const CallAddress to = loopback(port);
  int32_t s = sock_stream();
  if (s == -1) return false;
  if (sock_connect_start(s, &to) != 0) {
    sock_shutdown_close(s);
    return false;
  }
  const CallAddress ours = loopback(sock_local_port(s));
  for (int i = 0; i < TRIES; ++i) {
    CallAddress peer;
    memset(&peer, 0, sizeof peer);
    int32_t c = sock_accept(listener, &peer);
    if (c == -1) break;
    if (peer.address == ours.address && peer.port == ours.port) {
      *wake = c;
      *signal = s;
      return true;
    }
    sock_shutdown_close(c);
  }
  sock_shutdown_close(s);
  return false;
}
