// The call log: one-line headers for calls, messages, popnotes, file calls and
// web requests, plus free text lines, kept in the LogsFil file and shown in the
// Log window.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "core/call_record.h"
#include "core/globals.h"

// Category bits of LogLevel (and of the Log window's view filter).
constexpr int LOG_INCOMING = 0x01;     // "Incoming_Call"
constexpr int LOG_MESSAGE = 0x02;      // "Message"
constexpr int LOG_CHAT = 0x04;         // "Chat"
constexpr int LOG_FILES = 0x08;        // "FileTransfer"
constexpr int LOG_POPNOTE = 0x10;      // "PopNote"
constexpr int LOG_WWW = 0x20;          // "WWW"
constexpr int LOG_HTTP_TEXT = 0x40;    // the text of a web request after its "WWW" header
constexpr int LOG_VIEW_TEXT = 0x1000;  // view filter only: every line that is not a header

constexpr int LOG_TEXT_SIZE = 32768;   // one log_write formats at most this much
constexpr int LOG_PREFIX_LENGTH = 34;  // "|- Message        ---------------|"

// Formats one text and appends it, line by line, to the Log window; with
// to_file set to 1 the text's first line also goes to the log file, followed by
// CR LF. An empty text writes nothing. Thread-safe; never call it on the thread
// that owns the Log window.
void log_write(int to_file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Writes the header line of a call with the given category to window and file.
void log_call(const CallRecord* record, const char* category);

// Reloads the Log window from the file (the last LogLines non-empty lines that
// pass the view filter) and sets or clears the truncated flag. On the thread
// that owns the Log window.
void log_reload();

// The header line "|- %-14.14s ---------------| yy/mm/dd hh:mm:ss addr call"
// for a category, a local time, a dotted address and a call text (no line end).
// Returns the length written (cut to the buffer).
int log_format_header(char* buffer, int size, const char* category, const struct tm* when, const char* address,
                      const char* call_text);

// Dotted form of a record's peer address ("" when it has none).
void log_dotted_address(const CallRecord* record, char* buffer, int size);

// The header line for a call (its peer address and call text) at the current
// local time; false when the local time cannot be had.
bool log_call_header(const CallRecord* record, const char* category, char* buffer, int size);

// The category bit of a line: the bit of the header prefix it starts with,
// else LOG_VIEW_TEXT.
int log_line_kind(const char* line);

// True when a line passes the view filter (0 shows everything).
bool log_line_shown(const char* line, int view_filter);

// Extracts the caller's target from a header line (current form: the text after
// the dotted address; older form: the text before a parenthesised address).
// Returns the length found, 0 when the line is no header with a caller.
int log_callback_target(const char* line, char* target, int size);

// The view filter of the Log window (0 = everything) and the truncated flag of
// the last reload.
extern int log_view_filter;
extern bool log_truncated;

// Toggles (or, for LOG_VIEW_ALL, clears) a View filter bit from a menu command;
// returns true when the filter changed.
bool log_view_command(int command);
// Whether a View menu item is checked for the current filter.
bool log_view_checked(int command);

// Writes lines to the log file, each followed by CR LF; a last line that is
// empty is not written. 0 on success, -1 when LogsFil is empty or the file
// cannot be written.
int log_save_lines(const std::vector<std::string>& lines);
// log_save_lines of the lines the Log window shows, with no log line written
// in between. On the thread that owns the Log window.
int log_save_shown();

// The Log window's Save: asks first when the last reload was cut to LogLines
// or the view is filtered (caption "Vesk Log"), then writes the list's lines.
// 0 when saved or stopped by the user, -1 when the file could not be written.
int log_save(UiWindow owner);

// Formats a question text from the tips file with one number: "%%" and the
// first "%d" (flags and width allowed) are conversions, every other "%" is
// copied as it stands. Returns the length written.
int log_format_number(char* out, int size, const char* text, int number);
