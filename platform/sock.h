// The socket layer: a thin wrapper over Windows Sockets 1.1 (sock_win.cpp) and
// POSIX sockets (sock_posix.cpp), IPv4 stream sockets only.
//
// Sockets are int32_t, -1 when there is none. Every failing call sets the
// calling thread's last error, always as a Windows Sockets number (10004
// interrupted, 10038 not a socket, 10054 reset, 10061 refused, 11001 host not
// found, ...), so that net_error_text can word it on every platform. A
// successful call leaves the last error as it was.
#pragma once
#include <cstdint>

// An IPv4 socket address laid out as on the wire of the socket interface.
struct CallAddress {
  uint16_t family;   // 2
  uint16_t port;     // network order
  uint32_t address;  // network order
  uint8_t zero[8];
};

// Windows Sockets error numbers used by the program's own logic.
constexpr int SOCK_EINTR = 10004;
constexpr int SOCK_EACCES = 10013;
constexpr int SOCK_EADDRINUSE = 10048;
constexpr int SOCK_EWOULDBLOCK = 10035;
constexpr int SOCK_ENOTSOCK = 10038;
constexpr int SOCK_ECONNRESET = 10054;
constexpr int SOCK_ESHUTDOWN = 10058;
constexpr int SOCK_ETIMEDOUT = 10060;
constexpr int SOCK_ECONNREFUSED = 10061;
constexpr int SOCK_HOST_NOT_FOUND = 11001;
constexpr int SOCK_NO_DATA = 11004;

// Starts and stops the socket library (Windows Sockets 1.1; nothing on POSIX).
// sock_startup returns 0 or the error number.
int sock_startup();
void sock_cleanup();

// The calling thread's last error, and setting it (net_close restores it).
int sock_last_error();
void sock_set_last_error(int code);

// A new IPv4 stream socket, or -1.
int32_t sock_stream();
// Shuts both directions down (errors ignored) and closes. 0 or -1.
int sock_shutdown_close(int32_t s);
// Shuts both directions down and leaves the socket open: a thread blocked on
// it wakes (a receive sees the end, a send fails). Errors ignored, the last
// error kept.
void sock_shutdown(int32_t s);
// Closes; what was sent still goes out, then the end of the data. 0 or -1.
// (A shutdown first is one more round trip under Wine.)
int sock_close(int32_t s);

// Socket options; 0 or -1.
int sock_set_linger_off(int32_t s);  // close at once, without lingering
int sock_set_nodelay(int32_t s);     // no send-coalescing delay
int sock_set_reuseaddr(int32_t s);
int sock_set_nonblocking(int32_t s, bool on);
// Limits each following send to `ms` milliseconds (at least 1): a send that
// cannot finish in time fails.
int sock_set_send_timeout(int32_t s, int ms);
// Shuts the sending side down only: the peer sees the end of the data while
// what it still sends can be read. 0 or -1.
int sock_shutdown_send(int32_t s);

// Binds to every local IPv4 address at a port (0 picks a free one); 0 or -1.
int sock_bind_any(int32_t s, uint16_t port);
int sock_listen(int32_t s, int backlog);
// Accepts one connection; the peer's address goes to `peer` when given. -1 on
// failure. The connection has the listening socket's options (lingering,
// send-coalescing) and its blocking mode, as Windows Sockets gives them: a
// server sets them once on the listener instead of a round trip per call.
int32_t sock_accept(int32_t s, CallAddress* peer);
// The peer's address of a connected socket; 0 or -1. (Asking accept for it
// costs a round trip of its own under Wine; a server that seldom needs it
// asks later.)
int sock_peer_address(int32_t s, CallAddress* peer);
// The local port of a bound socket (host order), 0 on failure.
uint16_t sock_local_port(int32_t s);
// The local IPv4 address (network order) of a connected socket, 0 when none.
uint32_t sock_own_address(int32_t s);

// Starts a connect to an address: 0 connected, 1 under way (non-blocking
// socket), -1 failed.
int sock_connect_start(int32_t s, const CallAddress* to);
// Waits up to `ms` for a connect under way: 1 connected, 0 still under way,
// -1 failed (last error = the connect's error).
int sock_connect_wait(int32_t s, int ms);

// Waits until the socket is readable (data, end of stream or an error to
// report): 1 readable, 0 the time ran out, -1 failed. ms < 0 waits for ever.
int sock_wait_readable(int32_t s, int ms);
// Waits until the socket is readable or a window message for the calling
// thread comes, whichever is first, up to `ms` (ms < 0: for ever): 1
// readable, 2 messages are waiting, 0 the time ran out, -1 failed. Without
// windows (POSIX) it waits on the socket alone. The socket's blocking mode
// is the same afterwards.
int sock_wait_readable_or_message(int32_t s, int ms);
// Waits on many sockets at once, up to `ms` (ms < 0: for ever): ready[i]
// becomes 1 for each socket that is readable (data, end of stream or an error
// to report), else 0. The number of ready sockets, 0 when the time ran out,
// -1 when the wait failed. At most SOCK_WAIT_MANY_MAX sockets.
constexpr int SOCK_WAIT_MANY_MAX = 1100;
int sock_wait_many(const int32_t* socks, int count, uint8_t* ready, int ms);
// recv: byte count, 0 when the peer closed, -1 failed. sock_peek leaves the
// bytes in the socket.
int sock_recv(int32_t s, char* buffer, int length);
int sock_peek(int32_t s, char* buffer, int length);
// One send operation: the count accepted, or -1. Never raises a signal.
int sock_send(int32_t s, const char* data, int length);
// The number of bytes waiting to be read; 0 or -1.
int sock_pending(int32_t s, uint32_t* count);

// Name services. Addresses are IPv4 in network order.
// A dotted address as it stands, else the first address of a name: 0 or the error.
int sock_resolve(const char* host, uint32_t* address);
// The name of an address (reverse look-up): 0 or the error.
int sock_reverse(uint32_t address, char* name, int capacity);
// The local host name: 0 or the error.
int sock_hostname(char* name, int capacity);
// The TCP port of a service name (host order): 0 or the error.
int sock_service_port(const char* name, uint16_t* port);
// The dotted form of an address.
void sock_dotted(uint32_t address, char* text, int capacity);
// The address of a dotted text, or false when it is not one.
bool sock_parse_dotted(const char* text, uint32_t* address);
