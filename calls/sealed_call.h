// Messages and popnotes between two copies that both name CF_SEALED travel
// encrypted. Right after the call line the caller sends a fresh RSA key and
// a nonce (the offer); the callee answers with a secret wrapped for that key
// and a nonce of its own (the answer). Both then derive a key and nonce base
// per direction from the secret and the transcript (the greeting, the call
// line, the offer and the answer), and from there on every byte of the call
// in either direction is a record (calls/sealed_record.h): the prompt, the
// body, the acknowledgement.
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

// What the delivery report adds for a sealed call.
constexpr const char* SEALED_CALL_SENT_NOTE = "Sent encrypted (no code compared).";

// True when a call granted these flags is sealed: both copies named
// CF_SEALED and it is a message or popnote without a chat.
bool sealed_call_wanted(uint32_t opts);

// Caller, right after its call line went out: sends the offer and takes the
// answer (pumping, up to SEALED_CALL_EXCHANGE_SECONDS). True when the call is
// sealed from now on (opts gets CF_SEALED_CALL); false when the exchange
// failed (the socket is then closed).
bool sealed_call_start(CallRecord* record, const char* greeting, const char* call_line);

// Callee, after the call line (`line`, `length` bytes, as received) and the
// greeting it sent: takes the offer and answers. True and false as above.
bool sealed_call_accept(CallRecord* record, const char* greeting, const char* line, int length);

// True while the call on this socket is sealed.
bool sealed_call_on(const int32_t* sock);

// Sends `length` bytes as records: `length` when all went out, -1 when the
// connection failed (the socket is then closed). Nothing to send is 0.
int sealed_call_send(int32_t* sock, const char* bytes, int length);

// A line of the call protocol: sealed when the call is, else net_send_text.
bool sealed_call_send_line(int32_t* sock, const char* text);

// The next line (line end kept; one longer than `capacity` - 1 is dropped)
// within timeout_seconds (0 or less: no limit), pumping when `pump`: its
// length, 0 when the time ran out (what came of the line is kept for the
// next read), -1 when the connection ended or a record failed its check.
int sealed_call_read_line(int32_t* sock, char* line, int capacity, bool pump, int timeout_seconds);

// The next piece of a body within wait_ms: at most `room` bytes and never
// beyond the terminator `tail` looks for (what follows stays for the next
// read). The count, 0 when the time ran out, -1 as above.
int sealed_call_take_piece(int32_t* sock, char* into, int room, BodyTail* tail, long long wait_ms);

// True once a record of the call failed its check: nothing of it is kept.
bool sealed_call_broken(const int32_t* sock);

// The call is over: its keys are wiped and its state is gone.
void sealed_call_end(const int32_t* sock);
