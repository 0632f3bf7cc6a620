// The Privacy menu's requests, the peer's requests and acknowledgements, and
// the status line and frames that show the levels.
#include "chat/privacy.h"

#include <cstdio>
#include <cstring>

#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "chat/privacy_wait.h"
#include "chat/sealed.h"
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

// Resynch: both of this side's directions are plain again at once.
void reset_levels(CallRecord* record) {
  chat_lock(record);
  chat_set_levels(record, 0);
  record->scnt = 0;
  record->rcnt = 0;
  chat_clear_request(record);
  chat_unlock(record);
}

// Levels 4 and 5 with a peer that has them: an exchange of keys instead of
// the fall-back warning.
void sealed_level(UiWindow window, CallRecord* record, int level) {
  char password[CHAT_PASSWORD_MAX + 1] = "";
  if (level < 5 || password_ask(window, record, CHAT_OUTGOING, level, password) == 1)
    sealed_request(window, record, level, password);
  wipe(password, sizeof password);
}

// The ack of a request: under this side's own outgoing level, which the
// exchange leaves alone.
void acknowledge(CallRecord* record, int level) {
  const char ack[3] = {static_cast<char>(CHAT_IAC), static_cast<char>(CHAT_DO),
                       static_cast<char>(CHAT_LEVEL_BASE + level)};
  chat_transform_send(record, ack, 3);
}

}  // namespace

void privacy_status_text(uint32_t levels, char* text, int capacity, const char* code) {
  if (!text || capacity <= 0) return;
  const int out = static_cast<int>(levels & 0x0f);
  const int in = static_cast<int>((levels >> 4) & 0x0f);
  if (out == in && out >= 4 && code)
    snprintf(text, static_cast<size_t>(capacity), "Level %d \xb7 code %s  ", out, code);
  else if (out == 0 && in == 0)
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
  char code[SEALED_CODE_TEXT];
  CallRecord* record = chat_window_record(window);
  privacy_status_text(levels, text, sizeof text, record && sealed_code(record, code) ? code : nullptr);
  chat_window_status(window, text);
  show_frame(window, CHAT_PANE_LOCAL, static_cast<int>(levels & 0x0f));
  show_frame(window, CHAT_PANE_REMOTE, static_cast<int>((levels >> 4) & 0x0f));
}

void privacy_request(UiWindow window, int level) {
  CallRecord* record = chat_window_record(window);
  if (!record) return;
  const bool resynch = level == CHAT_RESYNCH;
  if (!resynch && (level < 0 || level > 5)) return;
  if (level > CHAT_LEVEL_MAX && sealed_capable(record)) return sealed_level(window, record, level);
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
  // The peer answers a Resynch in plain text: a sealed incoming level must
  // be gone before that answer can come.
  if (resynch && chat_level_in(record) > CHAT_LEVEL_MAX) chat_set_level_in(record, 0);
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
  const int asked = value - CHAT_LEVEL_BASE;
  if (asked > CHAT_LEVEL_MAX && asked <= CHAT_SEALED_MAX && sealed_capable(record))
    return sealed_sequence_arrived(record, code, asked);
  const int level = capped(asked);
  if (code == CHAT_DO && sealed_capable(record)) sealed_abandon(record);  // a request for 4 or 5 turned down
  if (code == CHAT_WILL) {
    char password[CHAT_PASSWORD_MAX + 1];
    if (password_ask(window, record, CHAT_INCOMING, level, password) == 1) {
      chat_set_level_in(record, level);
      // A Resynch from a sealed chat drops this side's sealed level too: the
      // peer reads plain text at once.
      if (level == 0 && chat_level_out(record) > CHAT_LEVEL_MAX) chat_set_level_out(record, 0);
      acknowledge(record, level);
      key_build(record, KEY_RECEIVE, level, password);
    } else if (chat_level_in(record) <= 1) {
      // Refused: the requester is told the level that stays (one without a
      // key), so that it does not wait for an answer that never comes.
      acknowledge(record, chat_level_in(record));
    }
    wipe(password, sizeof password);
    return;
  }
  if (code == CHAT_DO) {
    chat_lock(record);
    memcpy(record->skey, record->pkey, sizeof record->skey);
    record->scnt = 0;
    chat_set_level_out(record, level);
    chat_clear_request(record);
    chat_unlock(record);
    privacy_wait_settled(window, record, level);
  }
}
