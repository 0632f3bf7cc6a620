// Sending and receiving the chat stream under the two directions' levels.
#include "chat/chat_wire.h"

#include <cstring>

#include "calls/net.h"
#include "chat/chat_cipher.h"
#include "chat/chat_port.h"
#include "chat/pane.h"
#include "chat/privacy.h"
#include "chat/privacy_wait.h"
#include "chat/sealed.h"
#include "platform/sock.h"

int chat_send_raw(int32_t sock, const char* data, int length) {
  if (sock == -1) {
    sock_set_last_error(SOCK_ENOTSOCK);
    return -1;
  }
  int sent = 0;
  while (sent < length) {
    int n = sock_send(sock, data + sent, length - sent);
    if (n <= 0) return -1;
    sent += n;
  }
  return sent;
}

namespace {

// The window's thread and the receive worker both send, and the window may
// close the socket (the worker only hangs it up) meanwhile: read it atomically.
int32_t sock_of(const CallRecord* record) { return __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE); }

// Levels 1-3: the transformed bytes are collected and sent a buffer at a time.
int send_transformed(CallRecord* record, int level, const uint8_t* bytes, int length) {
  char out[CHAT_SEND_BUFFER];
  int used = 0;
  int result = 0;
  for (int i = 0; i < length; ++i) {
    const int need = level == 1 ? 1 : CHAT_GROUP;
    if (CHAT_SEND_BUFFER - used < need) {
      result = chat_send_raw(sock_of(record), out, used);
      if (result < 0) return -1;
      used = 0;
    }
    if (level == 1) {
      out[used++] = static_cast<char>(~bytes[i]);
    } else {
      // As many characters as the buffer has room for, in one go.
      int run = (CHAT_SEND_BUFFER - used) / CHAT_GROUP;
      if (run > length - i) run = length - i;
      chat_encode_text(record->skey, &record->scnt, bytes + i, run, reinterpret_cast<uint8_t*>(out + used));
      used += run * CHAT_GROUP;
      i += run - 1;
    }
  }
  if (used > 0) result = chat_send_raw(sock_of(record), out, used);
  return result;
}

// Levels 2 and 3: only whole groups of eight are taken from the socket,
// decoded in place; the number of characters, 0 or less when the connection ended.
int receive_groups(CallRecord* record, char* buffer, int capacity) {
  const int want = ((capacity - 1) / CHAT_GROUP) * CHAT_GROUP;
  if (want < CHAT_GROUP) return -1;
  int got = net_recv(&record->sock, buffer, want, NET_BULK, 1, 0);
  if (got <= 0) return got;
  while (got % CHAT_GROUP != 0) {
    int more = net_recv(&record->sock, buffer + got, CHAT_GROUP - got % CHAT_GROUP, NET_BULK, 1, 0);
    if (more <= 0) break;  // the connection ended inside a group: that group is lost
    got += more;
  }
  const int groups = got / CHAT_GROUP;
  if (groups == 0) return -1;
  // A Resynch on the window's thread resets rcnt meanwhile.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer);
  chat_lock(record);
  chat_decode_text(record->rkey, &record->rcnt, bytes, groups, bytes);
  chat_unlock(record);
  return groups;
}

bool is_privacy_sequence(const char* at, int left) {
  if (left < 3) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(at);
  return p[0] == CHAT_IAC && (p[1] == CHAT_WILL || p[1] == CHAT_DO) && p[2] >= CHAT_LEVEL_BASE;
}

// Handles every privacy sequence in a piece, wherever it lies (it may arrive
// joined to other bytes), and takes it out, and with it the key messages of
// levels 4 and 5: the piece's new length, or -1 when the chat must end.
int take_privacy_sequences(UiWindow window, CallRecord* record, char* buffer, int length) {
  int kept = 0;
  bool expecting = sealed_expecting(record);
  for (int i = 0; i < length;) {
    if (expecting) {
      const int taken = sealed_collect(window, record, buffer + i, length - i);
      if (taken < 0) return -1;
      expecting = sealed_expecting(record);
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    if (is_privacy_sequence(buffer + i, length - i)) {
      privacy_arrived(window, record, static_cast<uint8_t>(buffer[i + 1]), static_cast<uint8_t>(buffer[i + 2]));
      expecting = sealed_expecting(record);
      i += 3;
      continue;
    }
    buffer[kept++] = buffer[i++];
  }
  buffer[kept] = '\0';
  return kept;
}

}  // namespace

int chat_transform_send(CallRecord* record, const char* bytes, int length) {
  if (!record || !bytes || length <= 0) return 0;
  const int level = chat_level_out(record);
  if (level > CHAT_SEALED_MAX) {
    chat_beep();
    return 0;
  }
  // The window's typing and the worker's answers may send at the same time;
  // the key must move on for one character at a time.
  chat_lock(record);
  int result = level == 0 ? chat_send_raw(sock_of(record), bytes, length)
               : level > CHAT_LEVEL_MAX
                   ? sealed_send(record, bytes, length)
                   : send_transformed(record, level, reinterpret_cast<const uint8_t*>(bytes), length);
  chat_unlock(record);
  return result;
}

int chat_send(UiWindow window, const char* bytes, int length, int flags) {
  CallRecord* record = chat_window_record(window);
  if (!record || !bytes || length <= 0) return 0;
  // Until the peer acknowledges this side's request, only privacy sequences
  // go out; what is typed meanwhile is shown now and sent once it is settled.
  if (!(flags & CHAT_PRIVACY) && chat_request_outstanding(record)) {
    if (!privacy_wait_queue(record, bytes, length)) {
      chat_beep();
      return 0;
    }
    if (flags & CHAT_SHOW) pane_apply(chat_window_pane(window, CHAT_PANE_LOCAL), bytes, length);
    return 0;
  }
  const bool was_open = __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE) != -1;
  int result = chat_transform_send(record, bytes, length);
  if (result < 0) {
    // A chat already ended has shown its disconnect display.
    if (was_open) chat_window_disconnect(window, CHAT_PANE_LOCAL);
    return -1;
  }
  if (flags & CHAT_SHOW) pane_apply(chat_window_pane(window, CHAT_PANE_LOCAL), bytes, length);
  return result;
}

int chat_receive(UiWindow window, CallRecord* record, char* buffer, int capacity) {
  if (!record || !buffer || capacity < 2) return -1;
  const int level = chat_level_in(record);
  if (level > CHAT_SEALED_MAX) {
    chat_beep();
    return 0;
  }
  int n;
  if (level > CHAT_LEVEL_MAX) {
    n = sealed_receive(window, record, buffer, capacity);
  } else if (level >= 2) {
    n = receive_groups(record, buffer, capacity);
  } else {
    // What came behind the last record of a chat that has just dropped to plain text comes first.
    n = sealed_leftover(record, buffer, capacity - 1);
    if (n == 0) n = net_recv(&record->sock, buffer, capacity - 1, NET_BULK, 1, 0);
    if (n > 0 && level == 1)
      for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(~buffer[i]);
  }
  if (n <= 0) return n;
  buffer[n] = '\0';
  const int kept = take_privacy_sequences(window, record, buffer, n);
  if (kept < 0) return -1;
  if (kept > 0 || kept == n) return kept;
  // A piece of nothing but privacy sequences is shown as nothing: a blank
  // that the backspace takes away again.
  buffer[0] = ' ';
  buffer[1] = CHAT_BACKSPACE;
  buffer[2] = '\0';
  return 2;
}
