// The socket layer on Windows Sockets 1.1. Its error numbers are the ones the
// program words for the user, so they pass through unchanged.
// The listener waits on every caller that has not yet said what it wants in
// one select: room for that many sockets in an fd_set.
#define FD_SETSIZE 1100
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/sock.h"
#include "platform/sock_system.h"

namespace {

// Failing calls leave their reason in the thread's Windows Sockets error, so nothing is copied or
// translated here. Code that makes further calls after a failure has to save that error and put it
// back.
int fail() { return -1; }  // WSAGetLastError already holds the reason

// SOCKET is an unsigned type as wide as a pointer. Going through uint32_t fills the upper half
// with zeros on 64-bit Windows; a direct cast of a negative int32_t would fill it with ones and
// name another handle.
SOCKET as_socket(int32_t s) { return static_cast<SOCKET>(static_cast<uint32_t>(s)); }

void to_sockaddr(const CallAddress* from, sockaddr_in* to) {
  memset(to, 0, sizeof *to);
  to->sin_family = AF_INET;
  to->sin_port = from->port;
  to->sin_addr.s_addr = from->address;
}

int set_int_option(int32_t s, int level, int name, int value) {
  // These options are read as a four-byte BOOL, passed through a char pointer.
  BOOL v = value;
  if (setsockopt(as_socket(s), level, name, reinterpret_cast<const char*>(&v), sizeof v) != 0) return fail();
  return 0;
}

// The limit for select: `tv` filled with `ms`, or none (nullptr) when ms < 0.
timeval* time_limit(int ms, timeval* tv) {
  if (ms < 0) return nullptr;
  // Split into seconds and microseconds: 1500 ms gives 1 and 500000. The result points into the
  // caller's `tv`, which must live until select returns.
  tv->tv_sec = ms / 1000;
  tv->tv_usec = (ms % 1000) * 1000;
  return tv;
}

// Waits on one socket with select, either for reading or for the end of a connect. Returns 1, 0 on
// timeout or -1; `failed`, when given, is written only if select itself succeeded.
int wait_one(int32_t s, int ms, bool for_write, bool* failed) {
  fd_set rd, wr, ex;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  FD_ZERO(&ex);
  if (for_write) {
    FD_SET(as_socket(s), &wr);
    // Windows reports a connect that succeeded in the write set and one that failed in the except
    // set, so both are watched.
    FD_SET(as_socket(s), &ex);
  } else {
    FD_SET(as_socket(s), &rd);
  }
  timeval tv;
  // Windows ignores the first argument. select leaves only the sockets with something to report in
  // the sets, which the FD_ISSET below relies on.
  int r = select(0, &rd, &wr, &ex, time_limit(ms, &tv));
  if (r == SOCKET_ERROR) return -1;
  if (failed) *failed = FD_ISSET(as_socket(s), &ex) != 0;
  return r > 0 ? 1 : 0;
}

// Event selection puts a socket in non-blocking mode, which Windows Sockets
// cannot be asked about: the sockets put there on purpose are noted, and the
// others go back to blocking after a wait.
std::mutex nonblocking_lock;
// Guarded by nonblocking_lock, as sockets are opened, waited on and closed from different threads.
std::set<SOCKET> nonblocking;

void note_mode(SOCKET s, bool on) {
  std::lock_guard<std::mutex> hold(nonblocking_lock);
  if (on)
    nonblocking.insert(s);
  else
    nonblocking.erase(s);
}

bool noted_nonblocking(SOCKET s) {
  std::lock_guard<std::mutex> hold(nonblocking_lock);
  return nonblocking.count(s) != 0;
}

// Puts back the mode the socket had before event selection. Call it only after the event is
// detached: Windows refuses to make a socket blocking while one is attached.
void restore_mode(SOCKET s) {
  u_long v = noted_nonblocking(s) ? 1 : 0;
  ioctlsocket(s, FIONBIO, &v);
}

// FD_SET silently drops sockets beyond FD_SETSIZE, so they would never be seen as ready. The
// define has to stand before winsock2.h to take effect.
static_assert(FD_SETSIZE >= SOCK_WAIT_MANY_MAX, "an fd_set holds every socket sock_wait_many takes");

}  // namespace

int sock_startup() {
  WSADATA data;
  // WSAStartup returns its error directly, because WSAGetLastError cannot be relied on when the
  // library failed to start.
  return WSAStartup(MAKEWORD(1, 1), &data);
}

void sock_cleanup() { WSACleanup(); }

int sock_last_error() { return WSAGetLastError(); }
void sock_set_last_error(int code) { WSASetLastError(code); }

int32_t sock_stream() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return -1;
  // The handle is narrowed to 32 bits here and widened again by as_socket.
  return static_cast<int32_t>(s);
}

int sock_shutdown_close(int32_t s) {
  sock_shutdown(s);
  // The note goes before the handle is closed: afterwards Windows may give the same number to a
  // new socket on another thread, and that socket's note would be erased.
  note_mode(as_socket(s), false);
  if (closesocket(as_socket(s)) != 0) return fail();
  return 0;
}

void sock_shutdown(int32_t s) {
  // shutdown fails on a socket that is not connected, which would overwrite an error the caller
  // still wants to read.
  const int saved = WSAGetLastError();
  shutdown(as_socket(s), SD_BOTH);
  WSASetLastError(saved);
}

int sock_close(int32_t s) {
  if (closesocket(as_socket(s)) != 0) return fail();
  return 0;
}

int sock_set_linger_off(int32_t s) {
  linger l;
  l.l_onoff = 0;
  l.l_linger = 0;
  if (setsockopt(as_socket(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l) != 0) return fail();
  return 0;
}

int sock_set_nodelay(int32_t s) { return set_int_option(s, IPPROTO_TCP, TCP_NODELAY, 1); }

int sock_set_reuseaddr(int32_t s) { return set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1); }

int sock_set_send_timeout(int32_t s, int ms) {
  // Windows takes this option as a DWORD of milliseconds, not a timeval. 0 would mean no limit, so
  // the least is 1.
  DWORD limit = ms < 1 ? 1 : static_cast<DWORD>(ms);
  if (setsockopt(as_socket(s), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit) != 0)
    return fail();
  return 0;
}

int sock_shutdown_send(int32_t s) {
  if (shutdown(as_socket(s), SD_SEND) != 0) return fail();
  return 0;
}

int sock_set_nonblocking(int32_t s, bool on) {
  u_long v = on ? 1 : 0;
  if (ioctlsocket(as_socket(s), FIONBIO, &v) != 0) return fail();
  // Noted only once the change has worked, so that restore_mode goes by the mode the socket really
  // has.
  note_mode(as_socket(s), on);
  return 0;
}

int sock_bind_any(int32_t s, uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(as_socket(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail();
  return 0;
}

int sock_listen(int32_t s, int backlog) {
  if (listen(as_socket(s), backlog) != 0) return fail();
  return 0;
}

int sock_peer_address(int32_t s, CallAddress* peer) {
  sockaddr_in a;
  int n = sizeof a;
  if (getpeername(as_socket(s), reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail();
  memset(peer, 0, sizeof *peer);
  peer->family = 2;
  peer->port = a.sin_port;
  peer->address = a.sin_addr.s_addr;
  return 0;
}

int32_t sock_accept(int32_t s, CallAddress* peer) {
  sockaddr_in a;
  int n = sizeof a;
  // Asking for the address costs a round trip of its own under Wine.
  SOCKET c = peer ? accept(as_socket(s), reinterpret_cast<sockaddr*>(&a), &n) : accept(as_socket(s), nullptr, nullptr);
  if (c == INVALID_SOCKET) return -1;
  // Without the note, the first sock_wait_readable_or_message that uses an event would turn this
  // connection back to blocking.
  if (noted_nonblocking(as_socket(s))) note_mode(c, true);  // the connection inherits the mode
  if (peer) {
    memset(peer, 0, sizeof *peer);
    peer->family = 2;
    peer->port = a.sin_port;
    peer->address = a.sin_addr.s_addr;
  }
  return static_cast<int32_t>(c);
}

int sock_connect_start(int32_t s, const CallAddress* to) {
  sockaddr_in a;
  to_sockaddr(to, &a);
  if (connect(as_socket(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
  // On a non-blocking socket this is the normal answer: the connect goes on and sock_connect_wait
  // tells how it ends.
  if (WSAGetLastError() == WSAEWOULDBLOCK) return 1;
  return fail();
}

int sock_connect_wait(int32_t s, int ms) {
  bool failed = false;
  int r = wait_one(s, ms, true, &failed);
  // A timeout (0) and a failed select (-1) are passed on as they are; only 1 needs a look at how
  // the connect ended.
  if (r <= 0) return r;
  if (failed) {
    int err = 0;
    int n = sizeof err;
    getsockopt(as_socket(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &n);
    // A failure must leave a non-zero reason, so a refused connection stands in when the socket
    // reports none.
    WSASetLastError(err ? err : WSAECONNREFUSED);
    return -1;
  }
  return 1;
}

int sock_wait_readable(int32_t s, int ms) {
  if (s == -1) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  return wait_one(s, ms, false, nullptr);
}

// Looks at the socket first, then ties it to an event so that one call can wait for it and for
// window messages together. Before returning, it detaches the event and restores the blocking
// mode.
int sock_wait_readable_or_message(int32_t s, int ms) {
  if (s == -1) {
    WSASetLastError(WSAENOTSOCK);
    return -1;
  }
  // A socket that is already readable, or a select that failed, is answered here without touching
  // the socket's mode. It also means that the socket takes precedence over waiting messages.
  const int now = wait_one(s, 0, false, nullptr);
  if (now != 0 || ms == 0) return now;
  // One event per thread, tied to the socket only for the wait.
  static thread_local WSAEVENT wake = WSA_INVALID_EVENT;
  if (wake == WSA_INVALID_EVENT) wake = WSACreateEvent();
  const SOCKET sock = as_socket(s);
  // If no event can be had, the wait still works on the socket alone, but messages do not end it.
  // Data that arrives after the look above is not missed, because WSAEventSelect signals the event
  // for data already there.
  if (wake == WSA_INVALID_EVENT || WSAEventSelect(sock, wake, FD_READ | FD_CLOSE) != 0)
    return wait_one(s, ms, false, nullptr);
  // MWMO_INPUTAVAILABLE also ends the wait for messages that were seen earlier but left in the
  // queue; without it only new ones would count.
  const DWORD r = MsgWaitForMultipleObjectsEx(1, &wake, ms < 0 ? INFINITE : static_cast<DWORD>(ms), QS_ALLINPUT,
                                              MWMO_INPUTAVAILABLE);
  // Saved because the clean-up calls below may change it, and put back after them.
  const int error = WSAGetLastError();
  // The order matters: the event is detached first, since restore_mode could not make the socket
  // blocking otherwise. Resetting it keeps a leftover signal from ending this thread's next wait
  // at once.
  WSAEventSelect(sock, nullptr, 0);
  WSAResetEvent(wake);
  restore_mode(sock);
  WSASetLastError(error);
  if (r == WAIT_OBJECT_0) return 1;
  // With one handle in the list, index 0 is the socket's event and index 1 stands for window
  // messages.
  if (r == WAIT_OBJECT_0 + 1) return 2;
  if (r == WAIT_TIMEOUT) return 0;
  return -1;
}

int sock_recv(int32_t s, char* buffer, int length) {
  int n = recv(as_socket(s), buffer, length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int sock_peek(int32_t s, char* buffer, int length) {
  int n = recv(as_socket(s), buffer, length, MSG_PEEK);
  return n == SOCKET_ERROR ? -1 : n;
}

int sock_send(int32_t s, const char* data, int length) {
  int n = send(as_socket(s), data, length, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

int sock_pending(int32_t s, uint32_t* count) {
  u_long n = 0;
  if (ioctlsocket(as_socket(s), FIONREAD, &n) != 0) return fail();
  *count = static_cast<uint32_t>(n);
  return 0;
}

bool sock_parse_dotted(const char* text, uint32_t* address) {
  if (!text || !*text) return false;
  // inet_addr takes shorthand forms too; a dotted address here is four numbers.
  unsigned a, b, c, d;
  char extra;
  if (sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  *address = inet_addr(text);
  return true;
}

int sock_resolve(const char* host, uint32_t* address) {
  if (sock_parse_dotted(host, address)) return 0;
  hostent* h = gethostbyname(host);  // per-thread storage in Windows Sockets
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) {
    int e = WSAGetLastError();
    // Returning 0 would mean success, so a failure without a reason is given one.
    if (e == 0) e = WSANO_DATA;
    WSASetLastError(e);
    return e;
  }
  // Copied at once, as the next look-up on this thread reuses the storage behind `h`.
  memcpy(address, h->h_addr_list[0], 4);
  return 0;
}

int sock_reverse(uint32_t address, char* name, int capacity) {
  // The address is already in network order, so its four bytes are passed as they lie in memory.
  hostent* h = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
  if (!h || !h->h_name) {
    int e = WSAGetLastError();
    if (e == 0) e = WSANO_DATA;
    WSASetLastError(e);
    return e;
  }
  snprintf(name, static_cast<size_t>(capacity), "%s", h->h_name);
  return 0;
}

int sock_hostname(char* name, int capacity) {
  if (gethostname(name, capacity) != 0) return WSAGetLastError();
  // Makes sure the text ends inside the buffer; `capacity` must be at least 1.
  name[capacity - 1] = '\0';
  return 0;
}

int sock_service_port(const char* name, uint16_t* port) {
  servent* s = getservbyname(name, "tcp");
  if (!s) {
    int e = WSAGetLastError();
    if (e == 0) e = WSANO_DATA;
    WSASetLastError(e);
    return e;
  }
  *port = ntohs(static_cast<u_short>(s->s_port));
  return 0;
}

int sock_local_name(int32_t s, CallAddress* own) {
  sockaddr_in a{};
  int n = sizeof a;
  if (getsockname(as_socket(s), reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail();
  own->family = a.sin_family;
  own->port = a.sin_port;
  own->address = a.sin_addr.s_addr;
  return 0;
}

int sock_mark_readable(const int32_t* socks, int count, uint8_t* ready, int ms) {
  if (count == 0) {  // select wants at least one socket
    // With nothing to watch, the call still takes its full time, so a caller that loops on it does
    // not spin. A negative `ms` sleeps for ever.
    Sleep(ms >= 0 ? static_cast<DWORD>(ms) : INFINITE);
    return 0;
  }
  fd_set rd;
  FD_ZERO(&rd);
  // FD_SET adds a repeated socket only once, yet each of its places in `socks` is marked below.
  for (int i = 0; i < count; ++i) FD_SET(as_socket(socks[i]), &rd);
  timeval tv;
  // On return `rd` holds only the readable sockets, and none after a timeout, so the loop below
  // needs no separate case for that.
  if (select(0, &rd, nullptr, nullptr, time_limit(ms, &tv)) == SOCKET_ERROR) return -1;
  for (int i = 0; i < count; ++i)
    if (FD_ISSET(as_socket(socks[i]), &rd)) ready[i] = 1;
  return 0;
}
