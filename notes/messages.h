// The messages store: received messages, each a header line and its text,
// appended to the MesgFil file and to the Messages window's pane.
#pragma once
#include <string>
#include <vector>

#include "core/call_record.h"

constexpr int MESSAGES_TEXT_SIZE = 32772;  // one messages_append formats at most this much
constexpr int MESSAGES_LINE_SIZE = 32767;  // a line of the file, line end included

// Formats a text and appends it, followed by CR LF, to the pane and, with
// to_file set and MesgFil not empty, to the messages file (whose folders are
// made first). An empty text does nothing. Thread-safe (the store lock).
void messages_append(int to_file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Appends one received message as a single unit under the store lock: the
// header line for the call (category, local time, address, call text) and
// the body, each followed by CR LF (an empty body adds no line). Body lines
// that start like a header ("|- ") are stored with a blank before them, so
// that no body can pose as another entry. True when the entry reached the
// messages file (or the store has no file); false when it is in the pane only.
bool messages_append_entry(const CallRecord* record, const char* category, const char* body);
// The line right after the header of a message that travelled encrypted
// (CF_SEALED_CALL). It starts like a header's "|- ", which no body line can
// (messages_escape_body), so no sender can fake it; older readers take it as
// text of the entry.
constexpr const char* MESSAGES_SEALED_MARK = "|- received encrypted (no code compared)";

// The body as it is stored: a blank before every line that starts with "|- ".
std::string messages_escape_body(const char* body);

// Appends the header line of a call ("|- Message        ---------------| ...")
// with the current local time, to the pane and the file.
void messages_header(const CallRecord* record, const char* category);

// Reloads the pane with the newest page of the messages file and recounts
// (off the calling thread): every message header counts one in both
// messages_received and messages_seen. Notifies the main window.
void messages_load();

// Only the counting of messages_load, the pane left alone, on a thread of its
// own: the main window's caption becomes right when it ends.
void messages_count_stored();

// The user looked at the messages: messages_seen := messages_received, and the
// main window is told.
void messages_mark_read();

// Counts the message headers in a text (lines starting with the message prefix).
int messages_count_headers(const char* text);

// True when a line starts with the 34-character message-header prefix.
bool messages_is_header(const char* line);

// Call-back from a header line: the caller target (see log_callback_target) and
// the body that follows it. `lines` are the pane's lines from the header on
// (lines[0] is the header). Returns false when the header has no caller.
// The body is the following lines concatenated (each with CR LF) until the
// next message header or 32,766 characters, with trailing CR LF pairs
// removed; empty lines inside a message are part of its body.
bool messages_callback(const std::vector<std::string>& lines, std::string* target, std::string* body);

// The pane's text as Save writes it: every line followed by CR LF, a final
// empty line not written.
std::string messages_saved_form(const char* text);

// Save: rewrites the messages file as its first `keep_head` bytes (the older
// part the window does not show) and then the pane's text in its saved form.
// Returns 0; -1 when MesgFil is empty or the file cannot be written (it is
// then as it was); -2 when messages arrived that the pane has not taken yet
// (nothing written: take them and save again).
int messages_save_text(const char* text, long long keep_head = 0);
