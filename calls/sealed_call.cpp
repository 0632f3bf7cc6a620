// The exchange and the records of a sealed message or popnote call; see
// sealed_call.h.
#include "calls/sealed_call.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "calls/net.h"
#include "calls/sealed_call_state.h"
#include "calls/sealed_key_pool.h"
#include "calls/sealed_keys.h"
#include "calls/sealed_record.h"
#include "calls/sealed_wire.h"
#include "core/ui_port.h"
#include "platform/crypto.h"
#include "platform/keywrap.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int SEND_SLICE_MS = 100;
constexpr int QUICK_WAIT_MS = 20;
// Room for several records: each receive takes as much as has come.
constexpr int RAW_BYTES = 8 * (SEALED_RECORD_MAX + SEALED_OVERHEAD);
constexpr int OUT_BYTES = 4 * (SEALED_RECORD_MAX + SEALED_OVERHEAD);

struct SealedCall {
  SealedSession* session = nullptr;  // the keys and the record being opened (owned)
  uint8_t raw[RAW_BYTES];            // bytes of the socket not yet taken into a record
  int raw_at = 0;
  int raw_end = 0;
  uint8_t plain[SEALED_RECORD_MAX];  // the text of the last record opened
  int plain_at = 0;
  int plain_end = 0;
  uint8_t out[OUT_BYTES];         // records sealed and not yet sent
  bool seen_nonblocking = false;  // a receive said "would block": the socket never blocks
  bool nonblocking = false;       // and the last one brought bytes: try the next at once
};

std::mutex table_lock;
std::map<const int32_t*, std::unique_ptr<SealedCall>> table;
std::atomic<int> sealed_calls{0};  // lets calls that are not sealed skip the table

SealedCall* find(const int32_t* sock) {
  if (sealed_calls.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> hold(table_lock);
  auto it = table.find(sock);
  return it == table.end() ? nullptr : it->second.get();
}

// The call's state under its socket, with the session given (its owner
// from now on, even when this fails) or a fresh one.
SealedCall* make(int32_t* sock, SealedSession* session) {
  std::unique_ptr<SealedCall> made(new (std::nothrow) SealedCall);
  if (made) made->session = session ? session : sealed_session_new();
  if (!made || !made->session) {
    sealed_session_free(session);
    return nullptr;
  }
  SealedCall* call = made.get();
  std::lock_guard<std::mutex> hold(table_lock);
  if (table.count(sock)) {
    sealed_session_free(call->session);
    return nullptr;
  }
  table[sock] = std::move(made);
  sealed_calls += 1;
  return call;
}

void wipe(SealedCall* call) {
  sealed_session_free(call->session);
  call->session = nullptr;
  crypto_wipe(call->plain, sizeof call->plain);
  crypto_wipe(call->out, sizeof call->out);
  crypto_wipe(call->raw, sizeof call->raw);
}

// The part of a wait taken on the socket alone, before the window's
// messages are served as well.
int quick_wait(long long deadline) {
  const long long left = deadline < 0 ? QUICK_WAIT_MS : deadline - sys_monotonic_ms();
  return left <= 0 ? 0 : left < QUICK_WAIT_MS ? static_cast<int>(left) : QUICK_WAIT_MS;
}

// The socket's own bytes, never through the helpers that seal (they would
// seal again). The count, 0 when the deadline came, -1 when it ended.
int raw_fill(SealedCall* call, int32_t* sock, long long deadline, bool pump) {
  if (call->raw_at == call->raw_end) call->raw_at = call->raw_end = 0;
  if (call->raw_at > 0) {
    memmove(call->raw, call->raw + call->raw_at, static_cast<size_t>(call->raw_end - call->raw_at));
    call->raw_end -= call->raw_at;
    call->raw_at = 0;
  }
  const int room = static_cast<int>(sizeof call->raw) - call->raw_end;
  for (;;) {
    // While data flows it is taken at once: a wait would serve the window's
    // messages (under Wine a good deal of work) for every record. The next
    // piece of a flowing transfer comes within moments, so a short wait on
    // the socket alone comes before the one that serves the window.
    const int32_t s = __atomic_load_n(sock, __ATOMIC_ACQUIRE);
    uint32_t waiting = 0;
    int r = call->nonblocking || (sock_pending(s, &waiting) == 0 && waiting > 0) ? 1 : 0;
    if (r == 0 && pump && !net_hung_up(sock)) r = sock_wait_readable(s, quick_wait(deadline));
    if (r == 0) r = net_wait_readable(sock, pump, deadline);
    if (r <= 0) return r;
    const int n =
        sock_recv(__atomic_load_n(sock, __ATOMIC_ACQUIRE), reinterpret_cast<char*>(call->raw) + call->raw_end, room);
    if (n > 0) {
      call->raw_end += n;
      // A socket that does not block (a file call's) is simply read again
      // next time: that costs no question to the system first.
      call->nonblocking = call->seen_nonblocking;
      return n;
    }
    if (n < 0 && sock_last_error() == SOCK_EWOULDBLOCK) {
      call->nonblocking = false;  // nothing had come after all: wait
      call->seen_nonblocking = true;
      continue;
    }
    if (n == 0) sock_set_last_error(SOCK_ESHUTDOWN);
    return -1;
  }
}

// The window's messages are served a few times a second while a send waits.
bool pump_due() {
  static thread_local long long last = 0;
  const long long now = sys_monotonic_ms();
  if (now - last < SEND_SLICE_MS) return false;
  last = now;
  return true;
}

// Sends all of `length` bytes by the deadline, waiting for room on a
// socket that does not block (a connected socket's connect wait is its
// wait for room).
bool raw_send(int32_t* sock, const uint8_t* data, int length, long long deadline, bool pump) {
  while (length > 0) {
    const int32_t s = __atomic_load_n(sock, __ATOMIC_ACQUIRE);
    if (s == -1) {
      sock_set_last_error(SOCK_ENOTSOCK);
      return false;
    }
    const int n = sock_send(s, reinterpret_cast<const char*>(data), length);
    if (n > 0) {
      data += n;
      length -= n;
      continue;
    }
    if (n == 0 || sock_last_error() != SOCK_EWOULDBLOCK) return false;
    if (pump && pump_due()) ui_pump();
    if (deadline >= 0 && sys_monotonic_ms() >= deadline) {
      sock_set_last_error(SOCK_ETIMEDOUT);
      return false;
    }
    if (sock_connect_wait(s, SEND_SLICE_MS) < 0) return false;
  }
  return true;
}

// Exactly `size` bytes of the exchange into `out`, by the deadline.
bool read_exact(SealedCall* call, int32_t* sock, uint8_t* out, int size, long long deadline, bool pump) {
  while (call->raw_end - call->raw_at < size)
    if (raw_fill(call, sock, deadline, pump) <= 0) return false;
  memcpy(out, call->raw + call->raw_at, static_cast<size_t>(size));
  call->raw_at += size;
  return true;
}

// Opens records until some text is there: 1, 0 when the deadline came, -1
// when the connection ended or a record failed its check.
int fill_plain(SealedCall* call, int32_t* sock, long long deadline, bool pump) {
  while (call->plain_at >= call->plain_end) {
    if (call->session->broken) {
      sock_set_last_error(SOCK_ECONNRESET);
      return -1;
    }
    if (call->raw_at == call->raw_end) {
      const int n = raw_fill(call, sock, deadline, pump);
      if (n <= 0) return n;
      continue;
    }
    int used = 0;
    int length = 0;
    const SealedStep r = sealed_session_open(call->session, call->raw + call->raw_at, call->raw_end - call->raw_at,
                                             &used, call->plain, &length);
    call->raw_at += used;
    if (r == SEALED_STEP_DONE) {
      call->plain_at = 0;
      call->plain_end = length;
    }
  }
  return 1;
}

long long deadline_in(long long ms) { return ms < 0 ? -1 : sys_monotonic_ms() + ms; }

// Gives up an exchange: the state goes, the connection closes.
bool fail(CallRecord* record) {
  sealed_call_end(&record->sock);
  net_close(&record->sock);
  return false;
}

}  // namespace

int sealed_call_offer_seconds = SEALED_CALL_EXCHANGE_SECONDS;

bool sealed_call_wanted(uint32_t opts) {
  return (opts & CF_SEALED) && !(opts & CF_CHAT) && (opts & (CF_MESSAGE | CF_POPNOTE | CF_FILES));
}

bool sealed_call_start(CallRecord* record, const char* greeting, const char* call_line) {
  SealedCall* call = make(&record->sock, nullptr);
  if (!call) return fail(record);
  // The nonce takes the place where a chat's offer commits to one: nobody
  // compares a code here, so there is nothing to commit to.
  SealedOffer offer;
  uint8_t offer_bytes[SEALED_OFFER_BYTES];
  KeywrapKey* key = sealed_key_take(offer.modulus);
  if (!key || !crypto_random(offer.commitment, sizeof offer.commitment)) {
    keywrap_free(key);
    return fail(record);
  }
  sealed_offer_write(offer, offer_bytes);
  uint8_t answer_bytes[SEALED_ANSWER_BYTES];
  SealedAnswer answer;
  uint8_t secret[SEALED_SECRET_BYTES];
  uint8_t lines[SHA256_BYTES];
  const long long deadline = deadline_in(SEALED_CALL_EXCHANGE_SECONDS * 1000LL);
  bool ok = raw_send(&record->sock, offer_bytes, sizeof offer_bytes, deadline, true) &&
            read_exact(call, &record->sock, answer_bytes, sizeof answer_bytes, deadline, true) &&
            sealed_answer_read(answer_bytes, sizeof answer_bytes, &answer) &&
            keywrap_unwrap(key, answer.wrapped, secret, sizeof secret) &&
            sealed_call_lines(greeting, call_line, static_cast<int>(strlen(call_line)), lines) &&
            sealed_session_start(call->session, true, lines, offer_bytes, answer_bytes, secret);
  keywrap_free(key);
  crypto_wipe(secret, sizeof secret);
  if (!ok) return fail(record);
  record->opts |= CF_SEALED_CALL;
  return true;
}

bool sealed_call_accept(CallRecord* record, const char* greeting, const char* line, int length) {
  SealedCall* call = make(&record->sock, nullptr);
  if (!call) return fail(record);
  SealedCallee callee;
  const long long deadline = deadline_in(sealed_call_offer_seconds * 1000LL);
  SealedStep step = sealed_callee_start(&callee, greeting, line, length) ? SEALED_STEP_MORE : SEALED_STEP_FAILED;
  while (step == SEALED_STEP_MORE) {
    if (call->raw_at == call->raw_end && raw_fill(call, &record->sock, deadline, false) <= 0) break;
    int used = 0;
    step = sealed_callee_feed(&callee, call->raw + call->raw_at, call->raw_end - call->raw_at, &used);
    call->raw_at += used;
  }
  uint8_t answer[SEALED_ANSWER_BYTES];
  const bool ok = step == SEALED_STEP_DONE && sealed_callee_answer(&callee, call->session, answer) &&
                  raw_send(&record->sock, answer, sizeof answer, deadline, false);
  sealed_callee_end(&callee);
  if (!ok) return fail(record);
  record->opts |= CF_SEALED_CALL;
  return true;
}

bool sealed_call_adopt(CallRecord* record, SealedSession* session) {
  if (!session || !make(&record->sock, session)) return fail(record);
  record->opts |= CF_SEALED_CALL;
  return true;
}

bool sealed_call_on(const int32_t* sock) { return find(sock) != nullptr; }

int sealed_call_read(int32_t* sock, char* out, int capacity, long long deadline_ms, bool pump) {
  SealedCall* call = find(sock);
  if (!call) return -1;
  int got = 0;
  while (got < capacity) {
    // After the first piece only what has come already: the caller gets it now.
    const int r = fill_plain(call, sock, got == 0 ? deadline_ms : sys_monotonic_ms(), got == 0 && pump);
    if (r <= 0) return got > 0 ? got : r;
    int n = call->plain_end - call->plain_at;
    if (n > capacity - got) n = capacity - got;
    memcpy(out + got, call->plain + call->plain_at, static_cast<size_t>(n));
    call->plain_at += n;
    got += n;
  }
  return got;
}

bool sealed_call_write(int32_t* sock, const char* data, int length, long long deadline_ms, bool pump) {
  SealedCall* call = find(sock);
  bool ok = call && !call->session->broken;
  // Records go out a few at a time, in one send each batch.
  for (int done = 0; ok && done < length;) {
    int batch = 0;
    while (ok && done < length && batch + SEALED_RECORD_MAX + SEALED_OVERHEAD <= OUT_BYTES) {
      const int take = length - done > SEALED_RECORD_MAX ? SEALED_RECORD_MAX : length - done;
      const int size =
          sealed_seal(&call->session->send, reinterpret_cast<const uint8_t*>(data + done), take, call->out + batch);
      ok = size > 0;
      batch += size;
      done += take;
    }
    ok = ok && raw_send(sock, call->out, batch, deadline_ms, pump);
  }
  if (!ok) net_close(sock);
  return ok;
}

int sealed_call_take_piece(int32_t* sock, char* into, int room, BodyTail* tail, long long wait_ms) {
  SealedCall* call = find(sock);
  const int got = call ? fill_plain(call, sock, deadline_in(wait_ms < 0 ? 0 : wait_ms), false) : -1;
  if (got < 0) net_close(sock);
  if (got <= 0) return got;
  int n = call->plain_end - call->plain_at;
  if (n > room) n = room;
  const char* from = reinterpret_cast<const char*>(call->plain + call->plain_at);
  const int end = body_terminator_end(*tail, from, n);
  if (end > 0) n = end;
  memcpy(into, from, static_cast<size_t>(n));
  call->plain_at += n;
  tail->add(into, n);
  return n;
}

bool sealed_call_broken(const int32_t* sock) {
  SealedCall* call = find(sock);
  return call && call->session->broken;
}

void sealed_call_end(const int32_t* sock) {
  std::unique_ptr<SealedCall> gone;
  {
    std::lock_guard<std::mutex> hold(table_lock);
    auto it = table.find(sock);
    if (it == table.end()) return;
    gone = std::move(it->second);
    table.erase(it);
    sealed_calls -= 1;
  }
  wipe(gone.get());
}
