// Privacy levels of a chat: the two levels in the record's fcnt, the Privacy
// menu's requests, the passwords and keys, and their display.
#pragma once
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

constexpr int CHAT_LEVEL_MAX = 3;  // the highest level provided
constexpr int CHAT_RESYNCH = -1;   // privacy_request: back to plain text at once

// key_build destinations
constexpr int KEY_PENDING = 0;  // pkey
constexpr int KEY_SEND = 1;     // skey, scnt := 0
constexpr int KEY_RECEIVE = 2;  // rkey, rcnt := 0

// password_ask directions
constexpr int CHAT_INCOMING = 0;
constexpr int CHAT_OUTGOING = 1;

// The levels: bits 0-3 of fcnt outgoing, bits 4-7 incoming. Both threads of a
// chat change them, so they are read and written whole.
int chat_level_out(const CallRecord* record);
int chat_level_in(const CallRecord* record);
uint32_t chat_levels(const CallRecord* record);  // the low byte of fcnt
void chat_set_level_out(CallRecord* record, int level);
void chat_set_level_in(CallRecord* record, int level);
void chat_set_levels(CallRecord* record, uint32_t levels);
// True while this side's request waits for its acknowledgement.
bool chat_request_outstanding(const CallRecord* record);
// Closes the request gate without a key of levels 2 and 3 (levels 4 and 5
// wait with it too), and opens it again.
void chat_mark_request(CallRecord* record);
void chat_clear_request(CallRecord* record);

// The Privacy menu: level 0-5, or CHAT_RESYNCH.
void privacy_request(UiWindow window, int level);

// The status line and the panes' frames for a levels byte (as chat_levels).
void privacy_status(UiWindow window, uint32_t levels);
// The status text, two trailing blanks included; `code` is the short code
// of levels 4 and 5 (null when there is none).
void privacy_status_text(uint32_t levels, char* text, int capacity, const char* code = nullptr);
// The frame of a pane at a level.
void privacy_frame(int level, bool* client_edge, bool* modal_frame);

// Builds a key for level 2 or 3 (nothing for 0 and 1) from the connection's
// two addresses, the level-2 mask or the password; beeps once per key byte
// that is 0x00 or 0xFF.
void key_build(CallRecord* record, int destination, int level, const char* password);

// Asks dialog 429 for a password at level 3 and above: 1 when a key may be
// built (password filled, empty below level 3), else 0 after the warning.
// `password` holds CHAT_PASSWORD_MAX + 1 characters.
int password_ask(UiWindow window, CallRecord* record, int direction, int level, char* password);

// The local IPv4 address of the chat's connection (network order): the
// socket's own address, else the local host's, else 0.
uint32_t chat_local_address(const CallRecord* record);

// Handles a received privacy sequence (request or acknowledgement) of the
// peer; `code` is the byte after 0xFF, `value` the level byte (>= 0x80).
void privacy_arrived(UiWindow window, CallRecord* record, uint8_t code, uint8_t value);

// The lock that keeps one chat's sends and key changes apart from the other
// thread's.
void chat_lock(const CallRecord* record);
void chat_unlock(const CallRecord* record);
