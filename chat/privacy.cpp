// The Privacy menu's requests, the peer's requests and acknowledgements, and
// the status line and frames that show the levels.
#include "chat/privacy.h"

#include <cstdio>
#include <cstring>

#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/privacy_wait.h"
#include "core/ui_port.h"

namespace {

int capped(int level) { return level > CHAT_LEVEL_MAX ? CHAT_LEVEL_MAX : level; }

void wipe(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void show_frame(UiWindow window, int which, int level) {
  bool edge = false;
  bool modal = false;
  privacy_frame(level, &edge, &modal);
  ChatPane pane = chat_window_pane(window, which);
  if (pane) pane_set_frame(pane, edge, modal);
}

// Forgets this side's outstanding request. The window's thread tests
// pkey[0] without the lock (chat_request_outstanding), so that byte is
// cleared atomically.
void clear_pending(CallRecord* record) {
  memset(record->pkey + 1, 0, sizeof record->pkey - 1);
  __atomic_store_n(&record->pkey[0], 0, __ATOMIC_RELEASE);
}

// Resynch: both of this side's directions are plain again at once.
void reset_levels(CallRecord* record) {
  chat_lock(record);
  chat_set_levels(record, 0);
  record->scnt = 0;
  record->rcnt = 0;
  clear_pending(record);
  chat_unlock(record);
}

}  // namespace

void privacy_status_text(uint32_t levels, char* text, int capacity) {
  if (!text || capacity <= 0) return;
  const int out = static_cast<int>(levels & 0x0f);
  const int in = static_cast<int>((levels >> 4) & 0x0f);
  if (out == 0 && in == 0)
    snprintf(text, static_cast<size_t>(capacity), "No Encryption  ");
  else if (out == in)
    snprintf(text, static_cast<size_t>(capacity), "Encryption Level %d  ", out);
  else
    snprintf(text, static_cast<size_t>(capacity), "Outgoing Encrypt=Level %d, Incoming Decrypt=Level %d  ", out, in);
}

void privacy_frame(int level, bool* client_edge, bool* modal_frame) {
  *client_edge = level == 0 || level == 2;
  *modal_frame = level == 0 || level == 1;
}

void privacy_status(UiWindow window, uint32_t levels) {
  char text[80];
  privacy_status_text(levels, text, sizeof text);
  chat_window_status(window, text);
  show_frame(window, CHAT_PANE_LOCAL, static_cast<int>(levels & 0x0f));
  show_frame(window, CHAT_PANE_REMOTE, static_cast<int>((levels >> 4) & 0x0f));
}

void privacy_request(UiWindow window, int level) {
  CallRecord* record = chat_window_record(window);
  if (!record) return;
  const bool resynch = level == CHAT_RESYNCH;
  if (!resynch && (level < 0 || level > 5)) return;
  if (level > CHAT_LEVEL_MAX)
    alertf(window, 0, "WARNING",
           "Encryption Level %d is not available\nin Vesk Version %s\nVesk will fall back to the highest level\n"
           "of encryption available to the other party.",
           level, VESK_VERSION);
  if (!resynch && level >= 2) {
    char password[CHAT_PASSWORD_MAX + 1];
    int ok = password_ask(window, record, CHAT_OUTGOING, level, password);
    if (ok == 1) key_build(record, KEY_PENDING, capped(level), password);
    wipe(password, sizeof password);
    if (ok != 1) return;
  }
  const char sequence[3] = {static_cast<char>(CHAT_IAC), static_cast<char>(CHAT_WILL),
                            static_cast<char>(CHAT_LEVEL_BASE + (resynch ? 0 : level))};
  chat_send(window, sequence, 3, CHAT_PRIVACY);
  if (!resynch) {
    if (chat_request_outstanding(record)) privacy_wait_begin(record, level);
    return;
  }
  reset_levels(record);
  privacy_status(window, 0);
  privacy_wait_flush(window, record);  // what was typed while a request waited
}

void privacy_arrived(UiWindow window, CallRecord* record, uint8_t code, uint8_t value) {
  const int level = capped(value - CHAT_LEVEL_BASE);
  if (code == CHAT_WILL) {
    char password[CHAT_PASSWORD_MAX + 1];
    if (password_ask(window, record, CHAT_INCOMING, level, password) == 1) {
      chat_set_level_in(record, level);
      const char ack[3] = {static_cast<char>(CHAT_IAC), static_cast<char>(CHAT_DO),
                           static_cast<char>(CHAT_LEVEL_BASE + level)};
      // Under this side's own outgoing level, which this exchange leaves alone.
      chat_transform_send(record, ack, 3);
      key_build(record, KEY_RECEIVE, level, password);
    } else if (chat_level_in(record) <= 1) {
      // Refused: the requester is told the level that stays (one without a
      // key), so that it does not wait for an answer that never comes.
      const int stays = chat_level_in(record);
      const char ack[3] = {static_cast<char>(CHAT_IAC), static_cast<char>(CHAT_DO),
                           static_cast<char>(CHAT_LEVEL_BASE + stays)};
      chat_transform_send(record, ack, 3);
    }
    wipe(password, sizeof password);
    return;
  }
  if (code == CHAT_DO) {
    chat_lock(record);
    memcpy(record->skey, record->pkey, sizeof record->skey);
    record->scnt = 0;
    chat_set_level_out(record, level);
    clear_pending(record);
    chat_unlock(record);
    privacy_wait_settled(window, record, level);
  }
}
