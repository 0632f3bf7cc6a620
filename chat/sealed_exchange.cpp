// The key exchange of levels 4 and 5, in the chat stream:
//
//   requester                                   answerer
//   0xFF 0xFB 0x84|0x85, offer  ------------>   (level 5: asks the password)
//                               <------------   0xFF 0xFD 0x84|0x85, answer
//   finish (nonce, MAC)         ------------>   checks; reads records from now on
//   reads records from now on   <------------   verdict (MAC)
//   seals from now on: a first record  ----->   seals from now on
//
// Each side switches a direction only where the other sends nothing until
// it hears from it, so no piece of the stream holds two levels. Until the
// end both sides send nothing but the exchange (the request gate).
#include <cstdio>
#include <cstring>

#include "calls/sealed_key_pool.h"
#include "calls/sealed_lines.h"
#include "chat/privacy.h"
#include "chat/privacy_wait.h"
#include "chat/sealed.h"
#include "chat/sealed_state.h"
#include "platform/crypto.h"

namespace {

// A privacy sequence, and the key message that follows it (when any): the length.
int sequence(uint8_t* out, uint8_t code, int level, const uint8_t* message = nullptr, int length = 0) {
  out[0] = CHAT_IAC;
  out[1] = code;
  out[2] = static_cast<uint8_t>(CHAT_LEVEL_BASE + level);
  if (length > 0) memcpy(out + 3, message, static_cast<size_t>(length));
  return 3 + length;
}

int send(CallRecord* record, const uint8_t* bytes, int length) {
  return chat_transform_send(record, reinterpret_cast<const char*>(bytes), length);
}

int expect_size(SealedExpect what) {
  switch (what) {
    case EXPECT_OFFER:
      return SEALED_OFFER_BYTES;
    case EXPECT_ANSWER:
      return SEALED_ANSWER_BYTES;
    case EXPECT_FINISH:
      return SEALED_FINISH_BYTES;
    case EXPECT_VERDICT:
      return SEALED_VERDICT_BYTES;
    default:
      return 0;
  }
}

// Ends this side's wait: the gate opens, what was typed meanwhile goes out
// (at the level now in force), the status says how it ended.
void settle(UiWindow window, CallRecord* record, const char* why) {
  chat_clear_request(record);
  privacy_wait_flush(window, record);
  if (why) chat_window_status(window, why);
}

void take_code(SealedState* state) {
  state->code = state->keys.code;
  state->has_code = true;
}

// Answerer: the offer is whole.
void on_offer(UiWindow window, CallRecord* record, SealedState* state, const uint8_t* message, bool valid) {
  SealedOffer offer;
  char password[CHAT_PASSWORD_MAX + 1] = "";
  const int level = state->level;
  bool ok = valid && sealed_offer_read(message, SEALED_OFFER_BYTES, &offer);
  // The dialog runs without the state's lock: the window's thread may need it meanwhile.
  if (ok && level == 5) ok = password_ask(window, record, CHAT_INCOMING, level, password) == 1;
  std::unique_lock<std::mutex> hold(state->lock);
  SealedAnswer answer;
  ok = ok && crypto_random(state->secret, sizeof state->secret) && crypto_random(answer.nonce, sizeof answer.nonce) &&
       keywrap_wrap(offer.modulus, state->secret, sizeof state->secret, answer.wrapped);
  if (!ok) {
    sealed_reset_exchange(state);
    hold.unlock();
    crypto_wipe(password, sizeof password);
    // As for a refused password below level 4: the requester hears the level that stays.
    const int stays = chat_level_in(record);
    uint8_t ack[3];
    if (stays <= 1) send(record, ack, sequence(ack, CHAT_DO, stays));
    return;
  }
  memcpy(state->offer, message, SEALED_OFFER_BYTES);
  sealed_answer_write(answer, state->answer);
  memcpy(state->password, password, sizeof password);
  crypto_wipe(password, sizeof password);
  state->stage = STAGE_ANSWERED;
  state->expect = EXPECT_FINISH;
  uint8_t out[3 + SEALED_ANSWER_BYTES];
  const int n = sequence(out, CHAT_DO, level, state->answer, SEALED_ANSWER_BYTES);
  hold.unlock();
  chat_mark_request(record);
  privacy_wait_begin(record, level);
  send(record, out, n);
}

// Requester: the answer is whole.
void on_answer(UiWindow window, CallRecord* record, SealedState* state, const uint8_t* message, bool valid) {
  std::unique_lock<std::mutex> hold(state->lock);
  SealedAnswer answer;
  SealedFinish finish = {};
  uint8_t transcript[32];
  bool ok = valid && state->stage == STAGE_OFFERED && sealed_answer_read(message, SEALED_ANSWER_BYTES, &answer) &&
            keywrap_unwrap(state->wrap, answer.wrapped, state->secret, sizeof state->secret);
  if (ok) {
    memcpy(state->answer, message, SEALED_ANSWER_BYTES);
    uint8_t lines[32];
    sealed_lines_of(record, lines);
    ok = sealed_transcript(state->level, state->offer, state->answer, state->nonce, lines, transcript) &&
         sealed_derive(state->level, transcript, state->secret, state->password, &state->keys);
  }
  const bool waited = state->stage == STAGE_OFFERED;
  if (ok) {
    finish.status = SEALED_YES;
    memcpy(finish.nonce, state->nonce, sizeof finish.nonce);
    memcpy(finish.mac, state->keys.offerer_mac, sizeof finish.mac);
    state->stage = STAGE_FINISHED;
    state->expect = EXPECT_VERDICT;
  } else {
    sealed_reset_exchange(state);
  }
  hold.unlock();
  uint8_t out[SEALED_FINISH_BYTES];
  sealed_finish_write(finish, out);
  send(record, out, sizeof out);
  crypto_wipe(transcript, sizeof transcript);
  if (!ok && waited) settle(window, record, SEALED_EXCHANGE_FAILED);
}

// Answerer: the finish is whole.
void on_finish(UiWindow window, CallRecord* record, SealedState* state, const uint8_t* message) {
  std::unique_lock<std::mutex> hold(state->lock);
  SealedFinish finish;
  uint8_t commitment[SEALED_NONCE_BYTES];
  uint8_t transcript[32];
  const int level = state->level;
  if (state->stage != STAGE_ANSWERED || !sealed_finish_read(message, SEALED_FINISH_BYTES, &finish) ||
      finish.status != SEALED_YES) {
    sealed_reset_exchange(state);
    hold.unlock();
    settle(window, record, SEALED_NOT_FINISHED);
    return;
  }
  const uint8_t* committed = state->offer + 1 + KEYWRAP_MODULUS_BYTES;
  uint8_t lines[32];
  sealed_lines_of(record, lines);
  bool ok = sealed_commitment(finish.nonce, commitment) && crypto_equal(commitment, committed, sizeof commitment) &&
            sealed_transcript(level, state->offer, state->answer, finish.nonce, lines, transcript) &&
            sealed_derive(level, transcript, state->secret, state->password, &state->keys) &&
            crypto_equal(finish.mac, state->keys.offerer_mac, sizeof finish.mac);
  // The requester sends nothing more until it has the verdict: from here on
  // what comes from it is sealed.
  ok = ok && sealed_stream_start(&state->receive, state->keys.offerer);
  SealedVerdict verdict = {};
  if (ok) {
    verdict.status = SEALED_YES;
    memcpy(verdict.mac, state->keys.answerer_mac, sizeof verdict.mac);
    state->stage = STAGE_CONFIRMING;
  } else {
    sealed_reset_exchange(state);
  }
  uint8_t out[SEALED_VERDICT_BYTES];
  sealed_verdict_write(verdict, out);
  hold.unlock();
  send(record, out, sizeof out);
  crypto_wipe(transcript, sizeof transcript);
  if (ok) {
    chat_set_level_in(record, level);
    return;
  }
  settle(window, record, level == 5 ? SEALED_PASSWORDS_DIFFER : SEALED_EXCHANGE_FAILED);
}

// Requester: the verdict is whole. -1 when the answerer's proof is false.
int on_verdict(UiWindow window, CallRecord* record, SealedState* state, const uint8_t* message) {
  std::unique_lock<std::mutex> hold(state->lock);
  SealedVerdict verdict;
  const int level = state->level;
  const bool read = state->stage == STAGE_FINISHED && sealed_verdict_read(message, SEALED_VERDICT_BYTES, &verdict);
  if (!read || verdict.status != SEALED_YES) {
    sealed_reset_exchange(state);
    hold.unlock();
    settle(window, record, level == 5 ? SEALED_PASSWORDS_DIFFER : SEALED_EXCHANGE_FAILED);
    return 0;
  }
  if (!crypto_equal(verdict.mac, state->keys.answerer_mac, sizeof verdict.mac)) {
    // It said yes to keys it does not hold: someone in between.
    sealed_reset_exchange(state);
    hold.unlock();
    chat_window_status(window, SEALED_TAMPERED);
    return -1;
  }
  bool ok = sealed_stream_start(&state->receive, state->keys.answerer);
  chat_lock(record);
  ok = ok && sealed_stream_start(&state->send, state->keys.offerer);
  if (ok) {
    chat_set_level_out(record, level);
    chat_set_level_in(record, level);
    // The answerer's sign to seal too: a blank that the backspace takes away.
    const uint8_t go[2] = {' ', CHAT_BACKSPACE};
    const int size = sealed_seal(&state->send, go, sizeof go, state->sealed);
    ok = size > 0 && chat_send_raw(__atomic_load_n(&record->sock, __ATOMIC_ACQUIRE),
                                   reinterpret_cast<const char*>(state->sealed), size) > 0;
  }
  chat_unlock(record);
  if (ok) take_code(state);
  sealed_reset_exchange(state);
  hold.unlock();
  if (!ok) return -1;
  chat_clear_request(record);
  privacy_wait_settled(window, record, level);
  return 0;
}

}  // namespace

void sealed_reset_exchange(SealedState* state) {
  keywrap_free(state->wrap);
  state->wrap = nullptr;
  state->stage = STAGE_NONE;
  state->expect = EXPECT_NOTHING;
  state->discard = false;
  state->have = 0;
  crypto_wipe(state->secret, sizeof state->secret);
  crypto_wipe(state->password, sizeof state->password);
  crypto_wipe(&state->keys, sizeof state->keys);
  crypto_wipe(state->nonce, sizeof state->nonce);
  crypto_wipe(state->message, sizeof state->message);
}

bool sealed_request(UiWindow window, CallRecord* record, int level, const char* password) {
  SealedState* state = sealed_state(record, true);
  if (!state || level < 4 || level > CHAT_SEALED_MAX) return false;
  std::unique_lock<std::mutex> hold(state->lock);
  sealed_reset_exchange(state);
  SealedOffer offer;
  state->wrap = sealed_key_take(offer.modulus);
  bool ok = state->wrap && crypto_random(state->nonce, sizeof state->nonce) &&
            sealed_commitment(state->nonce, offer.commitment);
  if (!ok) {
    sealed_reset_exchange(state);
    return false;
  }
  sealed_offer_write(offer, state->offer);
  snprintf(state->password, sizeof state->password, "%s", password ? password : "");
  state->level = level;
  state->stage = STAGE_OFFERED;
  uint8_t out[3 + SEALED_OFFER_BYTES];
  const int n = sequence(out, CHAT_WILL, level, state->offer, SEALED_OFFER_BYTES);
  hold.unlock();
  chat_mark_request(record);
  if (chat_send(window, reinterpret_cast<const char*>(out), n, CHAT_PRIVACY) <= 0) {
    chat_clear_request(record);
    sealed_abandon(record);
    return false;
  }
  privacy_wait_begin(record, level);
  return true;
}

void sealed_sequence_arrived(CallRecord* record, uint8_t code, int level) {
  SealedState* state = sealed_state(record, true);
  if (!state) return;
  std::lock_guard<std::mutex> hold(state->lock);
  if (code == CHAT_WILL) {
    // A request replaces whatever this side had under way.
    sealed_reset_exchange(state);
    state->level = level;
    state->expect = EXPECT_OFFER;
    return;
  }
  // An answer nobody waits for (given up meanwhile) is read and turned down.
  state->discard = state->stage != STAGE_OFFERED || state->level != level;
  state->expect = EXPECT_ANSWER;
}

int sealed_collect(UiWindow window, CallRecord* record, const char* bytes, int length) {
  SealedState* state = sealed_state(record, false);
  if (!state) return 0;
  SealedExpect what;
  uint8_t message[SEALED_MESSAGE_MAX];
  bool discard;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    what = state->expect;
    const int need = expect_size(what) - state->have;
    if (need <= 0) return 0;
    const int take = length < need ? length : need;
    memcpy(state->message + state->have, bytes, static_cast<size_t>(take));
    state->have += take;
    if (take < need) return take;
    memcpy(message, state->message, static_cast<size_t>(expect_size(what)));
    discard = state->discard;
    state->expect = EXPECT_NOTHING;
    state->discard = false;
    state->have = 0;
    length = take;
  }
  int result = length;
  switch (what) {
    case EXPECT_OFFER:
      on_offer(window, record, state, message, true);
      break;
    case EXPECT_ANSWER:
      on_answer(window, record, state, message, !discard);
      break;
    case EXPECT_FINISH:
      on_finish(window, record, state, message);
      break;
    case EXPECT_VERDICT:
      if (on_verdict(window, record, state, message) < 0) result = -1;
      break;
    default:
      break;
  }
  crypto_wipe(message, sizeof message);
  return result;
}

void sealed_confirmed(UiWindow window, CallRecord* record, SealedState* state) {
  int level;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    if (state->stage != STAGE_CONFIRMING) return;
    level = state->level;
    chat_lock(record);
    bool ok = sealed_stream_start(&state->send, state->keys.answerer);
    if (ok) chat_set_level_out(record, level);
    chat_unlock(record);
    take_code(state);
    sealed_reset_exchange(state);
  }
  chat_clear_request(record);
  privacy_wait_settled(window, record, level);
}
