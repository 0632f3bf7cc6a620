// The answering side of a call: greeting, call line, and the services granted.
#pragma once
#include "core/call_record.h"

// Heap-allocated, zero-filled record for an accepted connection, filled the
// way answer_call expects it; nullptr when there is no memory.
CallRecord* answer_record_new(int32_t sock, const CallAddress* peer);

// Thread body, one per accepted connection: owns the record and releases it.
void answer_call(CallRecord* record);

// The record's call text: the caller's name from answ (unless it is the
// program's name or "NoLoginName"), "@", host, and answ's "+" part.
void caller_label(CallRecord* record);

// The flags this copy offers in its greeting, and its greeting line.
uint32_t answer_offered_flags();
void answer_greeting(char* line, int size);

// Takes a body up to the line that holds a single "." (which is cut off),
// at most capacity - 4 characters, NUL-terminated, and acknowledges it.
// Returns the body's length.
int receive_body(CallRecord* record, char* buffer, int capacity);

// Serve a message, a popnote or a chat request.
void take_message(CallRecord* record);
void take_popnote(CallRecord* record);
void answer_chat(CallRecord* record);

// Time-outs of the answering side in seconds: the call line, and a body from
// a copy of this program (privacy bit) or from a person typing.
extern int answer_line_timeout;
extern int answer_body_timeout_peer;
extern int answer_body_timeout_person;

// Answering threads running now (they are detached).
int answer_threads_running();
