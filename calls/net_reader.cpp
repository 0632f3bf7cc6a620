// The one line reader of the network.
#include "calls/net_reader.h"

#include <cstring>

#include "calls/net.h"
#include "calls/sealed_call.h"
#include "platform/sock.h"

namespace {

// Moves the buffered bytes to the front, so that a fill has all the room.
void make_room(NetReader* reader) {
  if (reader->start == reader->end) {
    reader->start = reader->end = 0;
  } else if (reader->start > 0) {
    memmove(reader->data, reader->data + reader->start, static_cast<size_t>(reader->end - reader->start));
    reader->end -= reader->start;
    reader->start = 0;
  }
}

// The connection has ended: later reads report the same error.
int end_here(NetReader* reader) {
  reader->ended = true;
  reader->end_error = sock_last_error();
  if (reader->closes) net_close(reader->sock);
  return -1;
}

// A line being collected into the caller's room.
struct Collect {
  char* out;
  int room;  // bytes of text the room holds (its capacity less the NUL)
  int kept;
  bool cut;  // NET_LONG_CUT: the room is full, the rest of the line is skipped
};

// Puts a piece of the line into the room by the rule; false when the rule
// refuses the line.
bool collect(Collect* c, NetLongLine too_long, const char* piece, int length, bool ends_line) {
  while (length > 0) {
    int fits = c->room - c->kept;
    if (c->cut) fits = 0;
    if (fits > length) fits = length;
    if (fits < length && too_long == NET_LONG_REFUSE) return false;
    memcpy(c->out + c->kept, piece, static_cast<size_t>(fits));
    c->kept += fits;
    piece += fits;
    length -= fits;
    if (c->kept < c->room) continue;
    if (too_long == NET_LONG_CUT) {
      c->cut = true;
      return true;
    }
    // NET_LONG_DROP: a full room without the line's end is of no use to anybody.
    if (length > 0 || !ends_line) c->kept = 0;
  }
  return true;
}

// Takes the LF, or CR LF, off a whole line (a cut line has lost its end already).
void strip_end(Collect* c) {
  if (c->kept == 0 || c->out[c->kept - 1] != '\n') return;
  --c->kept;
  if (c->kept > 0 && c->out[c->kept - 1] == '\r') --c->kept;
}

// One receive into the free room; with `exact`, what has arrived is peeked at
// first and only what reaches the first line feed is taken.
int receive(NetReader* reader, int room) {
  const int32_t s = __atomic_load_n(reader->sock, __ATOMIC_ACQUIRE);
  char* into = reader->data + reader->end;
  if (reader->exact) {
    const int seen = sock_peek(s, into, room);
    reader->receives += 1;
    if (seen <= 0) return seen;
    const char* lf = static_cast<const char*>(memchr(into, '\n', static_cast<size_t>(seen)));
    room = lf ? static_cast<int>(lf - into) + 1 : seen;  // never what came after the peek
  }
  reader->receives += 1;
  return sock_recv(s, into, room);
}

}  // namespace

void net_reader_init(NetReader* reader, int32_t* sock, bool closes) {
  reader->sock = sock;
  reader->closes = closes;
  reader->exact = false;
  reader->ended = false;
  reader->end_error = 0;
  reader->start = reader->end = 0;
  reader->receives = 0;
}

int net_line_split(NetLineEnd end, bool* after_cr, const char* data, int length, bool* ended) {
  *ended = false;
  for (int i = 0; i < length; ++i) {
    const char c = data[i];
    if (c == '\n' && (end == NET_END_LF || *after_cr)) {
      *ended = true;
      *after_cr = false;
      return i + 1;
    }
    *after_cr = c == '\r';
  }
  return length;
}

int net_reader_fill(NetReader* reader, long long deadline_ms, bool pump) {
  if (reader->ended) {
    sock_set_last_error(reader->end_error);
    return -1;
  }
  make_room(reader);
  const int room = NET_READER_SIZE - reader->end;
  if (room <= 0) return 0;  // full: the caller takes bytes before it fills again
  if (sealed_call_on(reader->sock)) {
    const int n = sealed_call_read(reader->sock, reader->data + reader->end, room, deadline_ms, pump);
    if (n < 0) return end_here(reader);
    reader->end += n;
    return n;
  }
  for (;;) {
    const int r = net_wait_readable(reader->sock, pump, deadline_ms);
    if (r == 0) return 0;
    if (r < 0) return end_here(reader);
    const int n = receive(reader, room);
    if (n > 0) {
      reader->end += n;
      return n;
    }
    // A non-blocking socket may have had nothing after all: wait again.
    if (n < 0 && sock_last_error() == SOCK_EWOULDBLOCK) continue;
    // An orderly close sets no error of its own: say what happened.
    if (n == 0) sock_set_last_error(SOCK_ESHUTDOWN);
    return end_here(reader);
  }
}

NetLineResult net_reader_line(NetReader* reader, const NetLineRule& rule, char* out, int capacity, int* length,
                              long long deadline_ms, bool pump) {
  *length = 0;
  if (capacity <= 0) return NET_LINE_TOO_LONG;
  Collect c{out, capacity - 1, 0, false};
  bool after_cr = false;
  bool any = false;
  NetLineResult result = NET_LINE_OK;
  for (;;) {
    int available = 0;
    const char* from = net_reader_buffered(reader, &available);
    if (available > 0) {
      bool ended = false;
      const int take = net_line_split(rule.end, &after_cr, from, available, &ended);
      net_reader_consume(reader, take);
      any = true;
      if (!collect(&c, rule.too_long, from, take, ended)) {
        result = NET_LINE_TOO_LONG;
        break;
      }
      if (ended) break;
      continue;
    }
    const int got = net_reader_fill(reader, deadline_ms, pump);
    if (got == 0) {
      result = NET_LINE_TIMEOUT;
      break;
    }
    if (got < 0) {
      // What came before the end is the last line; the next read reports the end.
      result = any && c.kept > 0 ? NET_LINE_LAST : NET_LINE_ENDED;
      break;
    }
  }
  if (result == NET_LINE_OK && rule.strip) strip_end(&c);
  out[c.kept] = '\0';
  *length = c.kept;
  return result;
}

const char* net_reader_buffered(const NetReader* reader, int* length) {
  *length = reader->end - reader->start;
  return reader->data + reader->start;
}

void net_reader_consume(NetReader* reader, int count) {
  const int available = reader->end - reader->start;
  reader->start += count < available ? count : available;
}

int net_reader_take(NetReader* reader, char* out, int capacity) {
  int available = 0;
  const char* from = net_reader_buffered(reader, &available);
  const int n = available < capacity ? available : capacity;
  if (n <= 0) return 0;
  memcpy(out, from, static_cast<size_t>(n));
  net_reader_consume(reader, n);
  return n;
}
