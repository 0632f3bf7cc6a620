// The socket helpers that are the same on every system, over the few system
// calls each socket file provides.
#include <cstdio>

#include "platform/sock.h"
#include "platform/sock_system.h"

namespace {
// These helpers turn raw results of the system files into what callers use: sock_local_name feeds
// the two local address queries, and sock_mark_readable does the waiting for sock_wait_many.
constexpr int SOCK_EINVAL = 10022;
constexpr uint16_t FAMILY_INET = 2;
}  // namespace

void sock_dotted(uint32_t address, char* text, int capacity) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
  snprintf(text, static_cast<size_t>(capacity), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

uint16_t sock_local_port(int32_t s) {
  CallAddress own{};
  if (sock_local_name(s, &own) != 0) return 0;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&own.port);  // network order
  // Joining the bytes by hand works on any byte order: 8080 is stored as 31, 144 and gives 31 *
  // 256 + 144.
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t sock_own_address(int32_t s) {
  if (s == -1) return 0;
  CallAddress own{};
  if (sock_local_name(s, &own) != 0 || own.family != FAMILY_INET) return 0;
  return own.address;
}

int sock_wait_many(const int32_t* socks, int count, uint8_t* ready, int ms) {
  // The system files use fixed-size tables for this many sockets, so the bound must hold before
  // they are called.
  if (count < 0 || count > SOCK_WAIT_MANY_MAX) {
    sock_set_last_error(SOCK_EINVAL);
    return -1;
  }
  // sock_mark_readable only writes ones, so stale marks would otherwise be counted below.
  for (int i = 0; i < count; ++i) ready[i] = 0;
  if (sock_mark_readable(socks, count, ready, ms) != 0) return -1;
  int n = 0;
  for (int i = 0; i < count; ++i) n += ready[i];
  return n;
}
