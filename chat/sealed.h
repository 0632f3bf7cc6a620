// Privacy levels 4 and 5 between two copies that both announce CF_SEALED:
// the key exchange inside the chat stream, the records of each direction
// and the short code. With any other peer the levels fall back as before.
#pragma once
#include <cstdint>

#include "calls/sealed_keys.h"
#include "core/call_record.h"
#include "core/globals.h"

constexpr int CHAT_SEALED_MAX = 5;  // the highest level between two capable copies

constexpr const char* SEALED_TAMPERED =
    "The text from your partner failed its integrity check: the connection was closed.";
constexpr const char* SEALED_PASSWORDS_DIFFER = "The passwords did not match: the chat stays at its current level.";
constexpr const char* SEALED_EXCHANGE_FAILED =
    "The key exchange with your partner failed: the chat stays at its current level.";
constexpr const char* SEALED_NOT_FINISHED = "The key exchange was not finished: the chat stays at its current level.";

// True when both ends have the capability.
bool sealed_capable(const CallRecord* record);

// The Privacy menu asks for level 4 or 5 (level 5 with the password): sends
// the request and the offer. False when nothing went out.
bool sealed_request(UiWindow window, CallRecord* record, int level, const char* password);

// The peer's 0xFF 0xFB (request) or 0xFF 0xFD (answer) for level 4 or 5
// arrived: its key message follows in the stream.
void sealed_sequence_arrived(CallRecord* record, uint8_t code, int level);

// True while a key message is expected from the peer.
bool sealed_expecting(const CallRecord* record);

// While a key message is expected, takes it from the received (decoded)
// bytes and acts on it once whole: the number of bytes taken (0 when none
// is expected), or -1 when the chat must end.
int sealed_collect(UiWindow window, CallRecord* record, const char* bytes, int length);

// Outgoing level 4 or 5: seals and sends (the caller holds the chat lock);
// as chat_send_raw.
int sealed_send(CallRecord* record, const char* bytes, int length);

// Incoming level 4 or 5: the text of the next record into `buffer`; 0 or
// less when the connection ended or a record failed its check (the status
// line then says so).
int sealed_receive(UiWindow window, CallRecord* record, char* buffer, int capacity);

// Bytes that arrived behind the last record after the peer dropped to plain
// text at once (Resynch): up to `capacity` of them, 0 when none.
int sealed_leftover(const CallRecord* record, char* buffer, int capacity);

// The short code of the chat's keys; false before an exchange finished.
bool sealed_code(const CallRecord* record, char text[SEALED_CODE_TEXT]);

// A waiting exchange was given up (time limit, or the peer refused).
void sealed_abandon(const CallRecord* record);

// The chat ends: every key and secret of it is wiped.
void sealed_forget(const CallRecord* record);
