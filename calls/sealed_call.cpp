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
#include "calls/net_reader.h"
#include "calls/sealed_keys.h"
#include "calls/sealed_record.h"
#include "calls/sealed_wire.h"
#include "platform/crypto.h"
#include "platform/keywrap.h"
#include "platform/sha256.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

const char LABEL[] = "Vesk sealed call 1";
constexpr int LINE_MAX_BYTES = 1024;

struct SealedCall {
  NetReader raw;  // the bytes of the socket, records not yet opened
  SealedStream send;
  SealedStream receive;
  SealedReader reader;
  uint8_t plain[SEALED_RECORD_MAX];  // the text of the last record opened
  int plain_at = 0;
  int plain_end = 0;
  uint8_t out[SEALED_RECORD_MAX + SEALED_OVERHEAD];
  char line[LINE_MAX_BYTES];  // a line being collected across reads
  int line_length = 0;
  bool broken = false;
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

SealedCall* make(int32_t* sock) {
  std::unique_ptr<SealedCall> made(new (std::nothrow) SealedCall);
  if (!made) return nullptr;
  net_reader_init(&made->raw, sock, true);
  SealedCall* call = made.get();
  std::lock_guard<std::mutex> hold(table_lock);
  if (table.count(sock)) return nullptr;
  table[sock] = std::move(made);
  sealed_calls += 1;
  return call;
}

void wipe(SealedCall* call) {
  sealed_stream_end(&call->send);
  sealed_stream_end(&call->receive);
  crypto_wipe(call->reader.bytes, sizeof call->reader.bytes);
  crypto_wipe(call->plain, sizeof call->plain);
  crypto_wipe(call->out, sizeof call->out);
  crypto_wipe(call->line, sizeof call->line);
  crypto_wipe(call->raw.data, sizeof call->raw.data);
}

// A text of the transcript, with its length in front, so that no two
// different pairs of lines read the same.
bool feed_text(Sha256State* digest, const char* text, int length) {
  const uint8_t size[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  return sha256_update(digest, size, sizeof size) && sha256_update(digest, text, static_cast<size_t>(length));
}

bool transcript(const char* greeting, const char* call_line, int call_length, const uint8_t* offer,
                const uint8_t* answer, uint8_t out[SHA256_BYTES]) {
  Sha256State* digest = sha256_begin();
  if (!digest) return false;
  const int greeting_length = static_cast<int>(strnlen(greeting, LINE_MAX_BYTES));
  if (sha256_update(digest, LABEL, sizeof LABEL) && feed_text(digest, greeting, greeting_length) &&
      feed_text(digest, call_line, call_length) && sha256_update(digest, offer, SEALED_OFFER_BYTES) &&
      sha256_update(digest, answer, SEALED_ANSWER_BYTES))
    return sha256_finish(digest, out);
  sha256_abandon(digest);
  return false;
}

// Both ends' keys from the secret and the transcript: the caller sends
// under the offerer's direction, the callee under the answerer's.
bool start_streams(SealedCall* call, bool caller, const uint8_t digest[SHA256_BYTES],
                   const uint8_t secret[SEALED_SECRET_BYTES]) {
  SealedKeys keys;
  bool ok = sealed_derive(4, digest, secret, nullptr, &keys) &&
            sealed_stream_start(&call->send, caller ? keys.offerer : keys.answerer) &&
            sealed_stream_start(&call->receive, caller ? keys.answerer : keys.offerer);
  crypto_wipe(&keys, sizeof keys);
  return ok;
}

// Exactly `size` bytes of the exchange into `out`, by the deadline.
bool read_exact(SealedCall* call, uint8_t* out, int size, long long deadline, bool pump) {
  for (;;) {
    int available = 0;
    const char* from = net_reader_buffered(&call->raw, &available);
    if (available >= size) {
      memcpy(out, from, static_cast<size_t>(size));
      net_reader_consume(&call->raw, size);
      return true;
    }
    if (net_reader_fill(&call->raw, deadline, pump) <= 0) return false;
  }
}

// Opens records until some text is there: 1, 0 when the deadline came, -1
// when the connection ended or a record failed its check (the socket is
// then closed).
int fill_plain(SealedCall* call, long long deadline, bool pump) {
  while (call->plain_at >= call->plain_end) {
    if (call->broken) return -1;
    int available = 0;
    const char* from = net_reader_buffered(&call->raw, &available);
    if (available == 0) {
      const int n = net_reader_fill(&call->raw, deadline, pump);
      if (n <= 0) return n;
      continue;
    }
    int used = 0;
    int length = 0;
    const SealedReadResult r = sealed_read(&call->reader, &call->receive, reinterpret_cast<const uint8_t*>(from),
                                           available, &used, call->plain, &length);
    net_reader_consume(&call->raw, used);
    if (r == SEALED_BROKEN) {
      call->broken = true;
      sock_set_last_error(SOCK_ECONNRESET);
      net_close(call->raw.sock);
      return -1;
    }
    if (r == SEALED_RECORD) {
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

bool sealed_call_wanted(uint32_t opts) {
  return (opts & CF_SEALED) && !(opts & CF_CHAT) && (opts & (CF_MESSAGE | CF_POPNOTE));
}

bool sealed_call_start(CallRecord* record, const char* greeting, const char* call_line) {
  SealedCall* call = make(&record->sock);
  if (!call) return fail(record);
  // The nonce takes the place where a chat's offer commits to one: nobody
  // compares a code here, so there is nothing to commit to.
  SealedOffer offer;
  uint8_t offer_bytes[SEALED_OFFER_BYTES];
  KeywrapKey* key = keywrap_generate(offer.modulus);
  if (!key || !crypto_random(offer.commitment, sizeof offer.commitment)) {
    keywrap_free(key);
    return fail(record);
  }
  sealed_offer_write(offer, offer_bytes);
  uint8_t answer_bytes[SEALED_ANSWER_BYTES];
  SealedAnswer answer;
  uint8_t secret[SEALED_SECRET_BYTES];
  uint8_t digest[SHA256_BYTES];
  const long long deadline = deadline_in(SEALED_CALL_EXCHANGE_SECONDS * 1000LL);
  bool ok = net_send_bytes(&record->sock, reinterpret_cast<const char*>(offer_bytes), sizeof offer_bytes) &&
            read_exact(call, answer_bytes, sizeof answer_bytes, deadline, true) &&
            sealed_answer_read(answer_bytes, sizeof answer_bytes, &answer) &&
            keywrap_unwrap(key, answer.wrapped, secret, sizeof secret) &&
            transcript(greeting, call_line, static_cast<int>(strlen(call_line)), offer_bytes, answer_bytes, digest) &&
            start_streams(call, true, digest, secret);
  keywrap_free(key);
  crypto_wipe(secret, sizeof secret);
  crypto_wipe(digest, sizeof digest);
  if (!ok) return fail(record);
  record->opts |= CF_SEALED_CALL;
  return true;
}

bool sealed_call_accept(CallRecord* record, const char* greeting, const char* line, int length) {
  SealedCall* call = make(&record->sock);
  if (!call) return fail(record);
  uint8_t offer_bytes[SEALED_OFFER_BYTES];
  SealedOffer offer;
  SealedAnswer answer;
  uint8_t answer_bytes[SEALED_ANSWER_BYTES];
  uint8_t secret[SEALED_SECRET_BYTES];
  uint8_t digest[SHA256_BYTES];
  const long long deadline = deadline_in(SEALED_CALL_EXCHANGE_SECONDS * 1000LL);
  bool ok = read_exact(call, offer_bytes, sizeof offer_bytes, deadline, false) &&
            sealed_offer_read(offer_bytes, sizeof offer_bytes, &offer) && crypto_random(secret, sizeof secret) &&
            crypto_random(answer.nonce, sizeof answer.nonce) &&
            keywrap_wrap(offer.modulus, secret, sizeof secret, answer.wrapped);
  if (ok) {
    sealed_answer_write(answer, answer_bytes);
    ok = net_send_bytes(&record->sock, reinterpret_cast<const char*>(answer_bytes), sizeof answer_bytes) &&
         transcript(greeting, line, length, offer_bytes, answer_bytes, digest) &&
         start_streams(call, false, digest, secret);
  }
  crypto_wipe(secret, sizeof secret);
  crypto_wipe(digest, sizeof digest);
  if (!ok) return fail(record);
  record->opts |= CF_SEALED_CALL;
  return true;
}

bool sealed_call_on(const int32_t* sock) { return find(sock) != nullptr; }

int sealed_call_send(int32_t* sock, const char* bytes, int length) {
  SealedCall* call = find(sock);
  if (!call || call->broken) {
    net_close(sock);
    return -1;
  }
  for (int done = 0; done < length;) {
    const int take = length - done > SEALED_RECORD_MAX ? SEALED_RECORD_MAX : length - done;
    const int size = sealed_seal(&call->send, reinterpret_cast<const uint8_t*>(bytes + done), take, call->out);
    if (size < 0 || !net_send_bytes(sock, reinterpret_cast<const char*>(call->out), size)) {
      net_close(sock);
      return -1;
    }
    done += take;
  }
  return length;
}

bool sealed_call_send_line(int32_t* sock, const char* text) {
  if (!find(sock)) return net_send_text(sock, text);
  const int length = static_cast<int>(strlen(text));
  return sealed_call_send(sock, text, length) == length;
}

int sealed_call_read_line(int32_t* sock, char* line, int capacity, bool pump, int timeout_seconds) {
  SealedCall* call = find(sock);
  if (capacity > 0) line[0] = '\0';
  if (!call || capacity <= 1) return -1;
  const int room = capacity - 1 < LINE_MAX_BYTES ? capacity - 1 : LINE_MAX_BYTES;
  const long long deadline = timeout_seconds > 0 ? deadline_in(timeout_seconds * 1000LL) : -1;
  for (;;) {
    const int got = fill_plain(call, deadline, pump);
    if (got <= 0) return got;
    while (call->plain_at < call->plain_end) {
      const char c = static_cast<char>(call->plain[call->plain_at++]);
      // A line longer than the room is of no use to anybody: it is dropped.
      if (call->line_length >= room) call->line_length = 0;
      call->line[call->line_length++] = c;
      if (c != '\n') continue;
      const int length = call->line_length;
      memcpy(line, call->line, static_cast<size_t>(length));
      line[length] = '\0';
      call->line_length = 0;
      return length;
    }
  }
}

int sealed_call_take_piece(int32_t* sock, char* into, int room, BodyTail* tail, long long wait_ms) {
  SealedCall* call = find(sock);
  if (!call) return -1;
  const int got = fill_plain(call, deadline_in(wait_ms < 0 ? 0 : wait_ms), false);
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
  return call && call->broken;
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
