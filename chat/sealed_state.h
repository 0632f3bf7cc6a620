// The state of one chat's levels 4 and 5, shared by chat/sealed_*.cpp only.
#pragma once
#include <cstdint>
#include <mutex>

#include "calls/sealed_keys.h"
#include "calls/sealed_record.h"
#include "calls/sealed_wire.h"
#include "chat/chat_port.h"
#include "chat/chat_wire.h"
#include "core/call_record.h"
#include "platform/keywrap.h"

// Where an exchange stands. The requester goes OFFERED, FINISHED; the
// answerer ANSWERED, CONFIRMING.
enum SealedStage {
  STAGE_NONE,
  STAGE_OFFERED,     // requester: the offer went out, the answer is awaited
  STAGE_ANSWERED,    // answerer: the answer went out, the finish is awaited
  STAGE_FINISHED,    // requester: the finish went out, the verdict is awaited
  STAGE_CONFIRMING,  // answerer: agreed; the requester's first record confirms
};

enum SealedExpect { EXPECT_NOTHING, EXPECT_OFFER, EXPECT_ANSWER, EXPECT_FINISH, EXPECT_VERDICT };

struct SealedState {
  // The exchange: the window's thread starts it, the receive worker goes on.
  std::mutex lock;
  SealedStage stage = STAGE_NONE;
  int level = 0;
  KeywrapKey* wrap = nullptr;
  uint8_t offer[SEALED_OFFER_BYTES] = {};
  uint8_t answer[SEALED_ANSWER_BYTES] = {};
  uint8_t nonce[SEALED_NONCE_BYTES] = {};  // the requester's own nonce
  uint8_t secret[SEALED_SECRET_BYTES] = {};
  char password[CHAT_PASSWORD_MAX + 1] = {};
  SealedKeys keys = {};  // of the exchange under way
  // The key message being read (receive worker only).
  SealedExpect expect = EXPECT_NOTHING;
  bool discard = false;  // read it only to skip it
  uint8_t message[SEALED_MESSAGE_MAX] = {};
  int have = 0;
  // The directions in use: send under the chat lock, receive on the worker.
  SealedStream send;
  uint8_t sealed[SEALED_RECORD_MAX + SEALED_OVERHEAD] = {};
  SealedStream receive;
  SealedReader reader;
  uint8_t raw[CHAT_PIECE_CAPACITY] = {};
  int raw_at = 0;
  int raw_end = 0;
  // The code of the keys in use.
  bool has_code = false;
  uint32_t code = 0;
};

// The chat's state, made on first use when `make`; null when there is none.
SealedState* sealed_state(const CallRecord* record, bool make);

// Forgets the exchange under way (not the directions in use); the caller holds state->lock.
void sealed_reset_exchange(SealedState* state);

// A record arrived: when it is the requester's first, the answerer seals too.
void sealed_confirmed(UiWindow window, CallRecord* record, SealedState* state);
