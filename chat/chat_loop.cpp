// The receive worker of a chat window: fills the remote pane.
#include <memory>
#include <new>

#include "calls/early_text.h"
#include "calls/net.h"
#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/pane.h"
#include "chat/privacy.h"
#include "platform/sock.h"

void chat_receive_loop(UiWindow window) {
  CallRecord* record = chat_window_record(window);
  if (!record) return;
  // The window's thread owns the socket: what ends the call here hangs up.
  NetBorrowing borrowing;
  const int32_t sock = __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE);
  // A peer that takes nothing of what this side sends ends the chat instead
  // of stopping the window (or this worker) for good in a send.
  if (sock != -1) sock_set_send_timeout(sock, CHAT_SEND_LIMIT_MS);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[CHAT_PIECE_CAPACITY + 1]);
  ChatPane remote = chat_window_pane(window, CHAT_PANE_REMOTE);
  uint32_t seen = chat_levels(record);
  // What the caller sent before the chat began comes first (Telnet options
  // in it are answered like any others).
  if (buffer) {
    char* piece = buffer.get();
    int n = early_text_take(record, piece, CHAT_PIECE_CAPACITY + 1);
    if (n > 0) n = chat_filter(record, piece, n);
    if (n > 0) pane_apply(remote, piece, n);
  }
  while (buffer && sock != -1 && __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE) == sock) {
    char* piece = buffer.get();
    int n = chat_receive(window, record, piece, CHAT_PIECE_CAPACITY + 1);
    if (n <= 0) break;
    const uint32_t now = chat_levels(record);
    if (now != seen) {
      if ((seen & 0xf0) != 0 && (now & 0xf0) == 0) pane_clear(remote);
      privacy_status(window, now);
      seen = now;
    }
    piece[n] = '\0';
    n = chat_filter(record, piece, n);
    if (n < 0) break;
    if (n == 0) continue;
    pane_apply(remote, piece, n);
    // A Telnet client sees its own typing when it cannot echo itself. The
    // window may end the call meanwhile: read the socket atomically.
    const int32_t now_sock = __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE);
    if ((record->opts & CF_ECHO) && chat_send_raw(now_sock, piece, n) < 0) break;
  }
  chat_window_disconnect(window, CHAT_PANE_REMOTE);
}
