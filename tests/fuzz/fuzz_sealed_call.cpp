// The callee's side of a sealed message call, as the greeter runs it: the
// exchange and the opening of records fed with bytes in pieces of any size,
// and the opened text collected as a body. No socket, no thread, no wait.
//
// First byte: bit 0 picks the set-up, the rest the size of the pieces.
//   raw (bit 0 clear): the rest of the input is what the caller sends after
//     its call line, where the offer and the body's records belong. Nobody
//     but the callee knows the secret, so no record can ever open.
//   sealed (bit 0 set): the exchange of this process is done once; a caller
//     with its keys seals the rest of the input (from the fifth byte), said
//     as often as the fourth byte gives and perhaps with a terminator after
//     it (bodies beyond the capacity), as the
//     body's records, in texts of the size the second byte gives, and the
//     third byte may flip one byte of them on the way. Unchanged records give
//     the body exactly as the same bytes in the clear would; a changed one
//     never lets its text through, and nothing is kept once a record failed.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls/answer.h"
#include "calls/answer_body_collect.h"
#include "calls/sealed_call_state.h"
#include "platform/keywrap.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char GREETING[] = "Veskd 0002 c5bf me\r\n";
const char LINE[] = "Veskc 0002 c002 fuzz\r\n";

// The body as the greeter collects it, and whether its terminator came.
struct Body {
  CollectedBody body{};
  BodyTail tail;
  bool ended = false;
  std::vector<char> text = std::vector<char>(BODY_WIRE_MAX + 1);

  Body() { body.text = text.data(); }
  void add(const char* data, int n) {
    if (!ended) body_collect(&body, &tail, data, n, &ended);
  }
  // What the thread would store: fitted and escaped, never a NUL in it.
  void keep_check() {
    body_collect_end(&body, tail, ended ? BODY_COMPLETE : BODY_BROKEN);
    int length = body.length;
    BodyEnd how = body.how;
    body_fit(body.text, &length, &how);
    if (length > BODY_TEXT_MAX || body_stored_text(body.text, length, how).find('\0') != std::string::npos) abort();
  }
};

// One exchange of this process: the caller's key, the offer, the answer and
// the secret it carries.
struct Exchange {
  uint8_t lines[SHA256_BYTES];
  uint8_t offer[SEALED_OFFER_BYTES];
  uint8_t answer[SEALED_ANSWER_BYTES];
  uint8_t secret[SEALED_SECRET_BYTES];
  bool ok = false;

  Exchange() {
    SealedOffer o;
    KeywrapKey* key = keywrap_generate(o.modulus);
    if (!key) return;
    memset(o.commitment, 7, sizeof o.commitment);
    sealed_offer_write(o, offer);
    SealedCallee callee;
    SealedSession* session = sealed_session_new();
    int used = 0;
    SealedAnswer a;
    ok = sealed_callee_start(&callee, GREETING, LINE, static_cast<int>(strlen(LINE))) &&
         sealed_callee_feed(&callee, offer, sizeof offer, &used) == SEALED_STEP_DONE &&
         sealed_callee_answer(&callee, session, answer) && sealed_answer_read(answer, sizeof answer, &a) &&
         keywrap_unwrap(key, a.wrapped, secret, sizeof secret) &&
         sealed_call_lines(GREETING, LINE, static_cast<int>(strlen(LINE)), lines);
    sealed_session_free(session);
    keywrap_free(key);
  }
};

// Feeds `stream` to the callee's session in pieces of `piece` bytes, each
// record's text to the body; false once a record failed.
bool open_into(SealedSession* callee, const std::vector<uint8_t>& stream, int piece, Body* body) {
  static uint8_t text[SEALED_RECORD_MAX];
  for (size_t at = 0; at < stream.size() && !body->ended;) {
    const int n = static_cast<int>(stream.size() - at < static_cast<size_t>(piece) ? stream.size() - at : piece);
    int used = 0;
    int length = 0;
    const SealedStep step = sealed_session_open(callee, stream.data() + at, n, &used, text, &length);
    at += static_cast<size_t>(used);
    if (step == SEALED_STEP_FAILED) return false;
    if (step == SEALED_STEP_DONE) body->add(reinterpret_cast<const char*>(text), length);
  }
  return true;
}

void raw(const uint8_t* data, size_t size, int piece) {
  SealedCallee callee;
  if (!sealed_callee_start(&callee, GREETING, LINE, static_cast<int>(strlen(LINE)))) abort();
  size_t at = 0;
  SealedStep step = SEALED_STEP_MORE;
  while (step == SEALED_STEP_MORE && at < size) {
    int used = 0;
    const int n = static_cast<int>(size - at < static_cast<size_t>(piece) ? size - at : piece);
    step = sealed_callee_feed(&callee, data + at, n, &used);
    at += static_cast<size_t>(used);
  }
  SealedSession* session = sealed_session_new();
  uint8_t answer[SEALED_ANSWER_BYTES];
  if (step == SEALED_STEP_DONE && sealed_callee_answer(&callee, session, answer)) {
    Body body;
    open_into(session, std::vector<uint8_t>(data + at, data + size), piece, &body);
    if (body.body.length != 0 || body.ended) abort();  // a record opened without the secret
  }
  sealed_callee_end(&callee);
  sealed_session_free(session);
}

void sealed(const uint8_t* data, size_t size, int piece) {
  static Exchange exchange;
  if (!exchange.ok) abort();
  if (size < 4) return;
  int text_size = 1 + data[0] * 64;
  if (text_size > SEALED_RECORD_MAX) text_size = SEALED_RECORD_MAX;
  const size_t flip = data[1];
  std::string said;
  // Said again, but only as far as a little beyond the capacity.
  for (int k = 0; k <= (data[2] & 3) && said.size() <= BODY_WIRE_MAX; ++k)
    said.append(reinterpret_cast<const char*>(data + 3), size - 3);
  if (data[2] & 4) said += "\r\n.\r\n";
  const char* plain = said.data();
  const int plain_size = static_cast<int>(said.size());

  // Both ends' keys are made once; each input starts their records afresh.
  static SealedSession* caller = sealed_session_new();
  static SealedSession* callee = sealed_session_new();
  static bool keyed =
      sealed_session_start(caller, true, exchange.lines, exchange.offer, exchange.answer, exchange.secret) &&
      sealed_session_start(callee, false, exchange.lines, exchange.offer, exchange.answer, exchange.secret);
  if (!keyed) abort();
  caller->send.count = 0;
  callee->receive.count = 0;
  callee->reader.have = 0;
  callee->broken = false;
  std::vector<uint8_t> stream;
  for (int at = 0; at < plain_size; at += text_size) {
    const int n = plain_size - at < text_size ? plain_size - at : text_size;
    std::vector<uint8_t> record(static_cast<size_t>(n + SEALED_OVERHEAD));
    if (sealed_seal(&caller->send, reinterpret_cast<const uint8_t*>(plain + at), n, record.data()) !=
        n + SEALED_OVERHEAD)
      abort();
    stream.insert(stream.end(), record.begin(), record.end());
  }
  const bool flipped = flip != 0 && !stream.empty();
  if (flipped) stream[(flip * 131) % stream.size()] ^= 0x20;

  Body clear;  // the same bytes in the clear, in one piece
  clear.add(plain, plain_size);
  Body body;
  const bool opened = open_into(callee, stream, piece, &body);
  if (!flipped && !opened) abort();
  if (!opened) body.body.length = 0;  // the greeter keeps nothing of such a call
  if (body.ended || !flipped) {
    // Complete, or nothing changed: exactly what the clear bytes give.
    if (body.ended != clear.ended || body.body.length != clear.body.length ||
        memcmp(body.body.text, clear.body.text, static_cast<size_t>(body.body.length)) != 0)
      abort();
  } else if (body.body.length > clear.body.length ||
             memcmp(body.body.text, clear.body.text, static_cast<size_t>(body.body.length)) != 0) {
    abort();  // what opened before the changed record, never more
  }
  body.keep_check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > fuzz::MAX_INPUT) return 0;
  const int piece = 1 + (data[0] >> 1) * 23;
  if (data[0] & 1)
    sealed(data + 1, size - 1, piece);
  else
    raw(data + 1, size - 1, piece);
  return 0;
}
