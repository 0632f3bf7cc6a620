// The socket layer on POSIX systems, with errno mapped onto the Windows
// Sockets numbers that the rest of the program words for the user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sock.h"
#include "platform/sock_system.h"

namespace {

// Kept apart from errno, which any later system call may change. Failing calls store a translated
// number here and successful ones leave it alone; being thread_local, it needs no lock.
thread_local int last_error = 0;

// Translates errno to a Windows Sockets number. Several errno values may share one result, so the
// mapping cannot be reversed.
int map_errno(int e) {
  switch (e) {
    case 0:
      return 0;
    case EINTR:
      return 10004;
    case EACCES:
    case EPERM:
      return 10013;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    // On Linux this is the same value as EAGAIN, so a send that runs into the limit of
    // sock_set_send_timeout also ends up here.
    case EWOULDBLOCK:
      return 10035;
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
    case EBADF:
      return 10038;
    case EMSGSIZE:
      return 10040;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    // Sending to a connection the peer has dropped can give either of these; callers see a single
    // reset error.
    case ECONNRESET:
    case EPIPE:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return 10065;
    default:
      // Keeps an unlisted error distinct and non-zero: errno 2 becomes 10002.
      return 10000 + e;
  }
}

// Call it straight after the failing system call, before anything else can overwrite errno. The -1
// lets callers fail in one return statement.
int fail_errno() {
  last_error = map_errno(errno);
  return -1;
}

// getaddrinfo and getnameinfo return codes of their own instead of setting errno. Only EAI_SYSTEM
// refers to errno, so this too must run before another system call.
int map_gai(int e) {
  switch (e) {
    case EAI_NONAME:
      return 11001;
    case EAI_AGAIN:
      return 11002;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return 11004;
#endif
    case EAI_SYSTEM:
      return map_errno(errno);
    case EAI_MEMORY:
      return 10055;
    default:
      return 11003;
  }
}

void to_sockaddr(const CallAddress* from, sockaddr_in* to) {
  memset(to, 0, sizeof *to);
  to->sin_family = AF_INET;
  // Port and address are in network order on both sides, so they are copied without conversion.
  to->sin_port = from->port;
  to->sin_addr.s_addr = from->address;
}

int set_int_option(int32_t s, int level, int name, int value) {
  if (setsockopt(s, level, name, &value, sizeof value) != 0) return fail_errno();
  return 0;
}

}  // namespace

int sock_startup() { return 0; }
void sock_cleanup() {}

int sock_last_error() { return last_error; }
void sock_set_last_error(int code) { last_error = code; }

int32_t sock_stream() {
  // SOCK_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail_errno();
  return s;
}

int sock_shutdown_close(int32_t s) {
  if (s < 0) {
    last_error = SOCK_ENOTSOCK;
    return -1;
  }
  // Closing alone does not wake a thread blocked on the socket; shutting down first does.
  sock_shutdown(s);
  if (close(s) != 0) return fail_errno();
  return 0;
}

void sock_shutdown(int32_t s) {
  // The result is ignored and only errno can change, so last_error keeps its value.
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

int sock_close(int32_t s) {
  if (s < 0) {
    last_error = SOCK_ENOTSOCK;
    return -1;
  }
  if (close(s) != 0) return fail_errno();
  return 0;
}

int sock_set_linger_off(int32_t s) {
  linger l;
  l.l_onoff = 0;
  l.l_linger = 0;
  if (setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return fail_errno();
  return 0;
}

int sock_set_nodelay(int32_t s) { return set_int_option(s, IPPROTO_TCP, TCP_NODELAY, 1); }

int sock_set_reuseaddr(int32_t s) { return set_int_option(s, SOL_SOCKET, SO_REUSEADDR, 1); }

int sock_set_send_timeout(int32_t s, int ms) {
  // A zero time would mean no limit at all, so 0 and negative values become the shortest limit.
  if (ms < 1) ms = 1;
  timeval limit;
  limit.tv_sec = ms / 1000;
  // The remainder goes in as microseconds: 2500 ms gives 2 s and 500000 us.
  limit.tv_usec = (ms % 1000) * 1000;
  if (setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return fail_errno();
  return 0;
}

int sock_shutdown_send(int32_t s) {
  if (shutdown(s, SHUT_WR) != 0) return fail_errno();
  return 0;
}

int sock_set_nonblocking(int32_t s, bool on) {
  // The present flags are read first so that only O_NONBLOCK changes and the others survive.
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return fail_errno();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(s, F_SETFL, flags) != 0) return fail_errno();
  return 0;
}

int sock_bind_any(int32_t s, uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail_errno();
  return 0;
}

int sock_listen(int32_t s, int backlog) {
  if (listen(s, backlog) != 0) return fail_errno();
  return 0;
}

int sock_peer_address(int32_t s, CallAddress* peer) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail_errno();
  memset(peer, 0, sizeof *peer);
  peer->family = 2;
  peer->port = a.sin_port;
  peer->address = a.sin_addr.s_addr;
  return 0;
}

int32_t sock_accept(int32_t s, CallAddress* peer) {
  sockaddr_in a;
  socklen_t n = sizeof a;
  // Options pass to the connection here too, the blocking mode does not.
  const int mode = fcntl(s, F_GETFL);
  // accept4 sets both flags as it creates the connection. The listener's mode is copied by hand;
  // if it cannot be read, the connection is blocking.
  const int flags = SOCK_CLOEXEC | (mode != -1 && (mode & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
  int c = accept4(s, reinterpret_cast<sockaddr*>(&a), &n, flags);
  if (c < 0) return fail_errno();
  if (peer) {
    memset(peer, 0, sizeof *peer);
    peer->family = 2;
    peer->port = a.sin_port;
    peer->address = a.sin_addr.s_addr;
  }
  return c;
}

int sock_connect_start(int32_t s, const CallAddress* to) {
  sockaddr_in a;
  to_sockaddr(to, &a);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 0;
  // An interrupted connect carries on in the background just like a non-blocking one, so both are
  // reported as under way and finished with sock_connect_wait.
  if (errno == EINPROGRESS || errno == EINTR) return 1;
  return fail_errno();
}

// A connect under way makes the socket writable when it ends, whether it succeeded or failed, so
// poll only tells that it is over and SO_ERROR tells how.
int sock_connect_wait(int32_t s, int ms) {
  pollfd p;
  p.fd = s;
  p.events = POLLOUT;
  p.revents = 0;
  int r = poll(&p, 1, ms);
  // A signal cuts the wait short and counts as still under way; the caller can simply wait again.
  if (r < 0) return errno == EINTR ? 0 : fail_errno();
  if (r == 0) return 0;
  if (p.revents & POLLNVAL) {
    last_error = SOCK_ENOTSOCK;
    return -1;
  }
  int err = 0;
  socklen_t n = sizeof err;
  // Reading SO_ERROR also clears it, so the connect's error can be fetched only once and is saved
  // in last_error at once.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &n) != 0) return fail_errno();
  if (err != 0) {
    last_error = map_errno(err);
    return -1;
  }
  return 1;
}

int sock_wait_readable(int32_t s, int ms) {
  if (s < 0) {
    last_error = SOCK_ENOTSOCK;
    return -1;
  }
  pollfd p;
  p.fd = s;
  p.events = POLLIN;
  p.revents = 0;
  int r = poll(&p, 1, ms < 0 ? -1 : ms);
  // An interrupted wait returns 0 like a timeout, possibly before `ms` has passed.
  if (r < 0) return errno == EINTR ? 0 : fail_errno();
  if (r == 0) return 0;
  // POLLNVAL means the descriptor is not open, so no recv could follow; other events count as
  // readable.
  if (p.revents & POLLNVAL) {
    last_error = SOCK_ENOTSOCK;
    return -1;
  }
  return 1;  // data, end of stream or an error: the next recv tells
}

// No windows here: the socket is all there is to wait for.
int sock_wait_readable_or_message(int32_t s, int ms) { return sock_wait_readable(s, ms); }

int sock_recv(int32_t s, char* buffer, int length) {
  ssize_t n = recv(s, buffer, static_cast<size_t>(length), 0);
  if (n < 0) return fail_errno();
  return static_cast<int>(n);
}

int sock_peek(int32_t s, char* buffer, int length) {
  // MSG_DONTWAIT makes the look return at once even on a blocking socket: with nothing there it
  // gives -1 and 10035, while 0 still means that the peer closed.
  ssize_t n = recv(s, buffer, static_cast<size_t>(length), MSG_PEEK | MSG_DONTWAIT);
  if (n < 0) return fail_errno();
  return static_cast<int>(n);
}

int sock_send(int32_t s, const char* data, int length) {
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
  // process by default. The count may be below `length`, so the caller has to send the rest.
  ssize_t n = send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (n < 0) return fail_errno();
  return static_cast<int>(n);
}

int sock_pending(int32_t s, uint32_t* count) {
  int n = 0;
  if (ioctl(s, FIONREAD, &n) != 0) return fail_errno();
  *count = n > 0 ? static_cast<uint32_t>(n) : 0;
  return 0;
}

bool sock_parse_dotted(const char* text, uint32_t* address) {
  in_addr a;
  // inet_pton accepts only the full four-number form, so "10.1" is not an address here and
  // sock_resolve looks it up as a name.
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  *address = a.s_addr;
  return true;
}

int sock_resolve(const char* host, uint32_t* address) {
  if (sock_parse_dotted(host, address)) return 0;
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  // Only IPv4 results fit the uint32_t address, and naming one socket type avoids getting each
  // address once per type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int r = getaddrinfo(host, nullptr, &hints, &found);
  if (r != 0 || !found) {
    // A success without any entry still has to return a non-zero error, since 0 tells the caller
    // that `address` was filled.
    last_error = r != 0 ? map_gai(r) : SOCK_NO_DATA;
    return last_error;
  }
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return 0;
}

int sock_reverse(uint32_t address, char* name, int capacity) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  char found[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name an error; otherwise the dotted text would come
  // back as if it were a name.
  int r = getnameinfo(reinterpret_cast<sockaddr*>(&a), sizeof a, found, sizeof found, nullptr, 0, NI_NAMEREQD);
  if (r != 0) {
    last_error = map_gai(r);
    return last_error;
  }
  // A name longer than `capacity` is cut and still terminated.
  snprintf(name, static_cast<size_t>(capacity), "%s", found);
  return 0;
}

int sock_hostname(char* name, int capacity) {
  if (gethostname(name, static_cast<size_t>(capacity)) != 0) {
    fail_errno();
    return last_error;
  }
  // A cut name may come back without its terminator, so one is forced; `capacity` must be at least
  // 1.
  name[capacity - 1] = '\0';
  return 0;
}

int sock_service_port(const char* name, uint16_t* port) {
  servent entry;
  servent* found = nullptr;
  char scratch[1024];
  // The reentrant form keeps the entry's data in `scratch` instead of shared storage. An unknown
  // service can return 0 with `found` null, hence both tests.
  if (getservbyname_r(name, "tcp", &entry, scratch, sizeof scratch, &found) != 0 || !found) {
    last_error = SOCK_NO_DATA;
    return last_error;
  }
  *port = ntohs(static_cast<uint16_t>(found->s_port));
  return 0;
}

int sock_local_name(int32_t s, CallAddress* own) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return fail_errno();
  own->family = a.sin_family;
  own->port = a.sin_port;
  own->address = a.sin_addr.s_addr;
  return 0;
}

int sock_mark_readable(const int32_t* socks, int count, uint8_t* ready, int ms) {
  // Sized for the largest wait and not checked here; sock_wait_many refuses larger counts
  // beforehand.
  pollfd fds[SOCK_WAIT_MANY_MAX];
  for (int i = 0; i < count; ++i) {
    fds[i].fd = socks[i];
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  // After a signal the events are not looked at, so no socket is marked and the caller sees 0
  // ready.
  if (poll(fds, static_cast<nfds_t>(count), ms < 0 ? -1 : ms) < 0) return errno == EINTR ? 0 : fail_errno();
  for (int i = 0; i < count; ++i)
    if (fds[i].revents != 0) ready[i] = 1;
  return 0;
}
