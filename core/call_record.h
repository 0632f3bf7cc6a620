// One record per connection, made by the thread that places or answers a call.
#pragma once
#include <cstdint>

#include "platform/sock.h"

constexpr uint32_t CALL_SIGN = 0x2bd00f42;

// CallFlags: the bits of a call; 0x0001..0x8000 travel in the handshake lines.
enum CallFlags : uint32_t {
  CF_CHAT = 0x00000001,
  CF_MESSAGE = 0x00000002,
  CF_GETFILE = 0x00000004,  // advertised only: files accepted
  CF_PUTFILE = 0x00000008,  // advertised only: this copy may send files
  CF_BUSY = 0x00000010,
  CF_FILES = 0x00000020,
  CF_INCOMING = 0x00000040,
  CF_POPNOTE = 0x00000080,
  CF_EMAIL = 0x00000100,
  CF_ADDRPOST = 0x00000200,
  CF_RESUME = 0x00000400,  // file calls: 64-bit sizes, requests from an offset, a digest per file
  CF_SEALED = 0x00004000,  // levels 4 and 5: this copy encrypts chats (older copies never announce it)
  CF_PRIVACY = 0x00008000,
  CF_SEALED_CALL = 0x04000000,  // local: this message or popnote call travelled encrypted (no code compared)
  CF_TIMER_STOPPED = 0x08000000,
  CF_AUTOMATIC = 0x10000000,
  CF_ECHO = 0x20000000,
  CF_PRESET = 0x40000000,
  CF_QUIET = 0x80000000u,
};

struct CallRecord {
  uint32_t sign;     // CALL_SIGN in every live record; anything else is no record
  int32_t time;      // when the connection came up (seconds since 1970); a chat's duration once it ends
  uint16_t port;     // the peer's TCP port
  uint32_t opts;     // CallFlags: the call's kind and state
  uint32_t fcnt;     // per-use word: a chat's privacy levels, or a flashing window's tick count
  int32_t mlen;      // capacity of mesg in characters (0 for none); a received file list's entry count
  int32_t serr;      // the last socket error of a failed resolve, socket or connect
  int32_t sock;      // the connection, -1 when there is none or it is closed
  char* mesg;        // the call's text: what an outgoing call sends, or a received popnote body
  void* sizs;        // the entry-size table of a received file list
  uint8_t rkey[8];   // chat receive key
  uint8_t skey[8];   // chat send key
  uint8_t pkey[8];   // chat send key waiting to take over
  int32_t rcnt;      // chat receive counter
  int32_t scnt;      // chat send counter
  CallAddress addr;  // the peer's address
  char host[65];     // the peer's host name (or dotted address)
  char call[280];    // outgoing: the target text as entered; answered: the caller's label
  char answ[280];    // the name in the other side's greeting or call line
};

constexpr int CALL_HOST_SIZE = 65;
constexpr int CALL_TEXT_SIZE = 280;
constexpr int CALL_MESG_SIZE = 32767;

// A request to the user interface to open a connection (heap-owned; the
// receiver frees it with call_request_free).
struct CallRequest {
  int kind;      // 0 talk, 1 chat, 2 message, 3 popnote, 4 e-mail, 5 address announcement
  char* target;  // heap text or nullptr
  char* text;    // heap text or nullptr
};

// Makes a request with heap copies of the texts (either may be null).
CallRequest* call_request_new(int kind, const char* target, const char* text);
void call_request_free(CallRequest* request);
