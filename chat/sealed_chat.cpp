// The table of chats at levels 4 and 5, and their records on the wire.
#include <cstring>
#include <map>
#include <memory>

#include "calls/net.h"
#include "calls/sealed_lines.h"
#include "chat/privacy.h"
#include "chat/sealed.h"
#include "chat/sealed_state.h"
#include "platform/crypto.h"

namespace {

std::mutex table_lock;
std::map<const CallRecord*, std::unique_ptr<SealedState>> table;

int32_t sock_of(const CallRecord* record) { return __atomic_load_n(&record->sock, __ATOMIC_ACQUIRE); }

void wipe_state(SealedState* state) {
  std::lock_guard<std::mutex> hold(state->lock);
  sealed_reset_exchange(state);
  sealed_stream_end(&state->send);
  sealed_stream_end(&state->receive);
  crypto_wipe(state->sealed, sizeof state->sealed);
  crypto_wipe(state->reader.bytes, sizeof state->reader.bytes);
  crypto_wipe(state->raw, sizeof state->raw);
  state->code = 0;
  state->has_code = false;
}

// Refills the raw bytes from the socket when all are used: false when the connection ended.
bool refill(CallRecord* record, SealedState* state, int* result) {
  if (state->raw_at < state->raw_end) return true;
  const int n = net_recv(&record->sock, reinterpret_cast<char*>(state->raw), sizeof state->raw, NET_BULK, 1, 0);
  *result = n;
  if (n <= 0) return false;
  state->raw_at = 0;
  state->raw_end = n;
  return true;
}

// A piece that shows as nothing: a blank that the backspace takes away again.
int nothing(char* buffer) {
  buffer[0] = ' ';
  buffer[1] = CHAT_BACKSPACE;
  return 2;
}

}  // namespace

SealedState* sealed_state(const CallRecord* record, bool make) {
  std::lock_guard<std::mutex> hold(table_lock);
  auto it = table.find(record);
  if (it != table.end()) return it->second.get();
  if (!make) return nullptr;
  auto made = std::make_unique<SealedState>();
  SealedState* state = made.get();
  table[record] = std::move(made);
  return state;
}

bool sealed_capable(const CallRecord* record) { return record && (record->opts & CF_SEALED) != 0; }

int sealed_send(CallRecord* record, const char* bytes, int length) {
  SealedState* state = sealed_state(record, false);
  if (!state) return -1;
  int result = 0;
  for (int done = 0; done < length;) {
    int take = length - done > SEALED_RECORD_MAX ? SEALED_RECORD_MAX : length - done;
    int size = sealed_seal(&state->send, reinterpret_cast<const uint8_t*>(bytes + done), take, state->sealed);
    if (size < 0) return -1;
    result = chat_send_raw(sock_of(record), reinterpret_cast<const char*>(state->sealed), size);
    if (result < 0) return -1;
    done += take;
  }
  return result;
}

int sealed_receive(UiWindow window, CallRecord* record, char* buffer, int capacity) {
  SealedState* state = sealed_state(record, false);
  if (!state || capacity <= SEALED_RECORD_MAX) return -1;
  int result = 0;
  int total = 0;
  for (;;) {
    if (total == 0) {
      if (!refill(record, state, &result)) return result;
      // A Resynch on the window's thread drops the level while this worker
      // waits: what came is plain text, for the next receive.
      if (chat_level_in(record) <= CHAT_LEVEL_MAX) return nothing(buffer);
    } else if (state->raw_at >= state->raw_end) {
      return total;  // nothing more has come yet: deliver what was opened
    }
    int used = 0;
    int length = 0;
    SealedReadResult got =
        sealed_read(&state->reader, &state->receive, state->raw + state->raw_at, state->raw_end - state->raw_at, &used,
                    reinterpret_cast<uint8_t*>(buffer + total), &length);
    state->raw_at += used;
    if (got == SEALED_BROKEN) {
      chat_window_status(window, SEALED_TAMPERED);
      return -1;
    }
    if (got == SEALED_MORE) {
      if (total > 0) return total;
      continue;
    }
    sealed_confirmed(window, record, state);
    total += length;
    // Records that came together are delivered together, up to one that may
    // change the level (a privacy sequence starts with 0xFF): what follows it
    // may be under another level.
    if (memchr(buffer + total - length, CHAT_IAC, static_cast<size_t>(length)) ||
        capacity - 1 - total < SEALED_RECORD_MAX)
      return total;
  }
}

int sealed_leftover(const CallRecord* record, char* buffer, int capacity) {
  SealedState* state = sealed_state(record, false);
  if (!state || state->raw_at >= state->raw_end) return 0;
  int n = state->raw_end - state->raw_at;
  if (n > capacity) n = capacity;
  memcpy(buffer, state->raw + state->raw_at, static_cast<size_t>(n));
  state->raw_at += n;
  return n;
}

bool sealed_expecting(const CallRecord* record) {
  SealedState* state = sealed_state(record, false);
  if (!state) return false;
  std::lock_guard<std::mutex> hold(state->lock);
  return state->expect != EXPECT_NOTHING;
}

bool sealed_code(const CallRecord* record, char text[SEALED_CODE_TEXT]) {
  SealedState* state = sealed_state(record, false);
  if (!state) return false;
  std::lock_guard<std::mutex> hold(state->lock);
  if (!state->has_code) return false;
  sealed_code_text(state->code, text);
  return true;
}

void sealed_abandon(const CallRecord* record) {
  SealedState* state = sealed_state(record, false);
  if (!state) return;
  std::lock_guard<std::mutex> hold(state->lock);
  sealed_reset_exchange(state);
}

void sealed_forget(const CallRecord* record) {
  sealed_lines_forget(record);
  std::unique_ptr<SealedState> gone;
  {
    std::lock_guard<std::mutex> hold(table_lock);
    auto it = table.find(record);
    if (it == table.end()) return;
    gone = std::move(it->second);
    table.erase(it);
  }
  wipe_state(gone.get());
}
