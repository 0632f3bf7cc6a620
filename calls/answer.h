// The answering side of a call: greeting, call line, and the services granted.
#pragma once
#include <string>

#include "core/call_record.h"

// Heap-allocated, zero-filled record for an accepted connection, filled the
// way answer_call expects it; nullptr when there is no memory.
CallRecord* answer_record_new(int32_t sock, const CallAddress* peer);

// How a body ended.
enum BodyEnd {
  BODY_COMPLETE,   // its terminator arrived within the capacity
  BODY_CUT,        // longer than the capacity: read on to the terminator, the start kept
  BODY_TIMED_OUT,  // a line or the whole body took too long
  BODY_BROKEN,     // the connection failed or was closed
};

struct SealedSession;

// A body the greeter collected before the call had a thread: the service
// (CF_MESSAGE or CF_POPNOTE, whose prompt went out), the text (heap, owned by
// the call; NULs may be in it) and how it ended. For a sealed call the
// greeter also ran the exchange: `sealed` holds its keys (owned by the call),
// or nullptr when the exchange failed and the call is closed unserved.
struct CollectedBody {
  uint32_t service;
  char* text;
  int length;
  BodyEnd how;
  bool sealed_call;
  SealedSession* sealed;
};

// Releases a collected body, its text and its keys.
void collected_body_free(CollectedBody* body);

// Thread body, one per call that has sent its call line (`line`, `length`
// bytes, empty when the wait for it ran out), with the body the greeter
// collected for it, if any: owns the record (and the body's text) and
// releases it. The greeting went out and the call was counted when it was
// accepted.
void answer_call(CallRecord* record, const char* line, int length, CollectedBody* body = nullptr);

// The body the greeter may collect for a call line: CF_MESSAGE or CF_POPNOTE
// when that is all the call is granted, else 0 (a chat, files, both, or no
// call line at all are served on the call's thread). `from_copy` says
// whether the caller is a copy of this program (the privacy bit), `sealed`
// whether the call is sealed (its exchange comes before the prompt).
uint32_t answer_body_service(const char* line, bool* from_copy, bool* sealed);
// The limits of a body in milliseconds: per line and in all.
void answer_body_limits(bool from_copy, long long* line_ms, long long* total_ms);

// The services a call line asks for, with the caller's name put into answ;
// anything that is not a call line is a chat request (CF_CHAT).
uint32_t answer_parse_call_line(CallRecord* record, const char* line);

// Answering threads are counted and capped (ANSWER_THREADS_MAX): true when
// one more may start (it is counted from now), false at the cap.
bool answer_slot_take();
void answer_slot_release();

// The record's call text: the caller's name from answ (unless it is the
// program's name or "NoLoginName"), "@", host, and answ's "+" part.
void caller_label(CallRecord* record);

// The flags this copy offers in its greeting, and its greeting line.
uint32_t answer_offered_flags();
void answer_greeting(char* line, int size);

// The largest body a copy sends: its text (32,767 characters, signature
// included) and the terminator "\r\n.\r\n".
constexpr int BODY_WIRE_MAX = 32767 + 5;

// The most a body keeps: a copy sends at most this much text.
constexpr int BODY_TEXT_MAX = 32767;

// Takes a body up to the line that holds a single "." (which is cut off):
// at most `capacity` bytes of it are kept in `buffer` (which has room for
// capacity + 1), NUL-terminated. Each line must arrive within the body
// time-out and the whole body within its total limit, however slowly the
// bytes trickle in. Returns the kept length; `how` says how it ended.
int body_receive(CallRecord* record, char* buffer, int capacity, BodyEnd* how);

// What is kept of a body that did not end with its terminator: a person
// typed it, so it is stored, marked, and not acknowledged.
constexpr const char* BODY_BROKEN_MARK = "(the caller hung up before the end: this message may be incomplete)";
constexpr const char* BODY_SILENT_MARK = "(the caller went silent before the end: this message may be incomplete)";
// A NUL inside a body, as it is kept (the texts end at a NUL).
constexpr const char* BODY_NUL_MARK = "<NUL>";

// Fits a received body to BODY_TEXT_MAX: a longer one is cut there and counts
// as cut (a whole body of the largest size keeps its last line end).
void body_fit(const char* buffer, int* length, BodyEnd* how);
// The text kept of a received body: every NUL shown as BODY_NUL_MARK, and a
// body that broke off or went silent marked so on a line of its own.
std::string body_stored_text(const char* buffer, int length, BodyEnd how);

// Tells the caller: "message received OK" for a complete body, a line of its
// own for a body that was cut, nothing for one that timed out or broke off.
void body_acknowledge(CallRecord* record, BodyEnd how, int length);

// body_receive and body_acknowledge together.
int receive_body(CallRecord* record, char* buffer, int capacity);

// A received message or popnote body kept and acknowledged (the text as
// body_receive left it).
void keep_message(CallRecord* record, const char* body, int length, BodyEnd how);
void keep_popnote(CallRecord* record, const char* body, int length, BodyEnd how);

// Serve a message, a popnote or a chat request.
void take_message(CallRecord* record);
void take_popnote(CallRecord* record);
void answer_chat(CallRecord* record);

// Time-outs of the answering side in seconds: the call line, and a body from
// a copy of this program (privacy bit) or from a person typing.
extern int answer_line_timeout;
extern int answer_body_timeout_peer;
extern int answer_body_timeout_person;
// Total limits of a body in seconds, by the same two kinds of caller.
extern int answer_body_total_peer;
extern int answer_body_total_person;

// Answering threads running now (they are detached).
int answer_threads_running();

// Incoming-call dialogs that may ring at once; a further chat request is
// answered as if nobody answered in time.
constexpr int RINGING_MAX = 4;
int answer_ringing_now();
