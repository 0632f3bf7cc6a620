// The chat stream: raw text in each direction, a few control characters, a
// Telnet subset, and a privacy transform per direction agreed in-band.
#pragma once
#include <cstdint>

#include "core/call_record.h"
#include "core/globals.h"

// chat_send flags
constexpr int CHAT_SHOW = 1;        // also apply the bytes to the local pane
constexpr int CHAT_PRIVACY = 0x80;  // a privacy sequence: passes the request gate

constexpr int CHAT_PIECE_CAPACITY = 32767;  // one receive of the worker
constexpr int CHAT_SEND_BUFFER = 1024;      // transformed bytes collected per send
constexpr int CHAT_SEND_LIMIT_MS = 5000;    // a send that finds no room for this long fails

// Bytes with a meaning of their own in the stream.
constexpr uint8_t CHAT_IAC = 0xff;
constexpr uint8_t CHAT_WILL = 0xfb;
constexpr uint8_t CHAT_WONT = 0xfc;
constexpr uint8_t CHAT_DO = 0xfd;
constexpr uint8_t CHAT_DONT = 0xfe;
constexpr uint8_t CHAT_AYT = 0xf6;
constexpr uint8_t CHAT_LEVEL_BASE = 0x80;  // privacy sequences carry 0x80 + level
constexpr char CHAT_CLEAR = 0x0c;
constexpr char CHAT_BELL = 0x07;
constexpr char CHAT_BACKSPACE = 0x08;

// The single way the chat window writes to the stream: the count sent, 0 when
// nothing went out (no record, or typed text while this side's privacy request
// is outstanding), -1 on a send error (the window's disconnect display then
// runs on the local pane).
int chat_send(UiWindow window, const char* bytes, int length, int flags);

// Applies the outgoing level and sends: the result of the last socket send,
// 0 when nothing was sent, -1 on a socket error.
int chat_transform_send(CallRecord* record, const char* bytes, int length);

// One receive with the incoming level undone and the privacy sequences handled:
// the number of characters delivered into `buffer` (NUL-terminated, so at most
// capacity - 1), 0 or less when the connection ended.
int chat_receive(UiWindow window, CallRecord* record, char* buffer, int capacity);

// Removes NUL bytes and answers and removes the Telnet subset's commands in a
// piece of `length` bytes (buffer[length] must be 0): the kept length, or -1
// when an answer could not go out.
int chat_filter(CallRecord* record, char* buffer, int length);

// Sends all bytes unchanged with plain socket sends: the count, or -1.
int chat_send_raw(int32_t sock, const char* data, int length);

// The receive worker's body: fills the remote pane until the connection ends,
// then runs the disconnect display on the remote pane.
void chat_receive_loop(UiWindow window);
