// Messages, popnotes and file calls between two copies that both name
// CF_SEALED travel encrypted. Right after the call line the caller sends a fresh RSA key and
// a nonce (the offer); the callee answers with a secret wrapped for that key
// and a nonce of its own (the answer). Both then derive a key and nonce base
// per direction from the secret and the transcript (the greeting, the call
// line, the offer and the answer), and from there on every byte of the call
// in either direction is a record (calls/sealed_record.h): the prompt, the
// body, the acknowledgement; a file call's list, requests, data and digests.
//
// No code is compared, so this keeps eavesdroppers out but does not prove
// who is at the other end. A chat is not sealed here: its levels 4 and 5
// have their own exchange, with a code. Any other peer gets today's wire.
//
// A call is sealed on one thread, the one that owns its socket; the state is
// found by the socket's address (&record->sock) and lives until
// sealed_call_end.
#pragma once
#include <cstdint>

#include "calls/body_tail.h"
#include "core/call_record.h"

// The longest the callee waits for the offer and the caller for the answer.
constexpr int SEALED_CALL_EXCHANGE_SECONDS = 10;
// The callee's limit for the offer in seconds (SEALED_CALL_EXCHANGE_SECONDS;
// tests shorten it).
extern int sealed_call_offer_seconds;

struct SealedSession;

// What the delivery report adds for a sealed call.
constexpr const char* SEALED_CALL_SENT_NOTE = "Sent encrypted (no code compared).";
// What the file windows' peer line adds for a sealed file call.
constexpr const char* SEALED_CALL_PEER_NOTE = ", encrypted (no code compared)";

// True when a call granted these flags is sealed: both copies named
// CF_SEALED and it is a message, a popnote or a file call, without a chat.
bool sealed_call_wanted(uint32_t opts);

// Caller, right after its call line went out: sends the offer and takes the
// answer (pumping, up to SEALED_CALL_EXCHANGE_SECONDS). True when the call is
// sealed from now on (opts gets CF_SEALED_CALL); false when the exchange
// failed (the socket is then closed).
bool sealed_call_start(CallRecord* record, const char* greeting, const char* call_line);

// Callee, after the call line (`line`, `length` bytes, as received) and the
// greeting it sent: takes the offer and answers. True and false as above.
bool sealed_call_accept(CallRecord* record, const char* greeting, const char* line, int length);

// Callee, for a call whose exchange the greeter ran (sealed_call_state.h):
// the session becomes the call's state on this socket (its owner from now
// on). True and false as above.
bool sealed_call_adopt(CallRecord* record, SealedSession* session);

// True while the call on this socket is sealed. The network helpers
// (net_recv, net_send_text and net_send_bytes, the line reader, the file
// call's data path) then read and write through the two below, so every
// protocol above them works on the call as it always did.
bool sealed_call_on(const int32_t* sock);

// Up to `capacity` bytes of text (from the records that have come) by the
// deadline (-1: none), pumping when `pump`: the count, 0 when the deadline
// came first, -1 when the connection ended or a record failed its check.
// The socket is left for the caller to close, as each helper does.
int sealed_call_read(int32_t* sock, char* out, int capacity, long long deadline_ms, bool pump);

// Sends `length` bytes as records, all of them by the deadline: false when
// the connection failed or stalled (the socket is then closed).
bool sealed_call_write(int32_t* sock, const char* data, int length, long long deadline_ms, bool pump);

// The limit of a write that has none of its own (a line of the protocol).
constexpr int SEALED_CALL_SEND_SECONDS = 60;

// The next piece of a body within wait_ms: at most `room` bytes and never
// beyond the terminator `tail` looks for (what follows stays for the next
// read). The count, 0 when the time ran out, -1 when the connection ended
// or a record failed its check (the socket is then closed).
int sealed_call_take_piece(int32_t* sock, char* into, int room, BodyTail* tail, long long wait_ms);

// True once a record of the call failed its check: nothing of it is kept.
bool sealed_call_broken(const int32_t* sock);

// The call is over: its keys are wiped and its state is gone.
void sealed_call_end(const int32_t* sock);
