// Small text services: comparing without regard to letter case, the English
// month and day names, the date line, tidying a typed text, the list of
// paths from a multi-selection file picker, and Base64.
#pragma once
#include <cstddef>
#include <ctime>

// Compares without regard to the case of ASCII letters (protocol words,
// extensions and names; other bytes compare as they are): <0, 0 or >0 as `a`
// sorts before, with or after `b`.
int text_compare_nocase(const char* a, const char* b);
bool text_equal_nocase(const char* a, const char* b);

// True when `text` begins with `prefix`, letter case aside.
bool text_starts_nocase(const char* text, const char* prefix);

// The English three-letter name of a month (0 "Jan" .. 11 "Dec") and of a
// weekday (0 "Sun" .. 6 "Sat"), as dates in mail and on the web spell them.
// Values out of range wrap round.
const char* text_month_name(int month);
const char* text_day_name(int weekday);

// Writes the current time plus `offset` seconds as
// "Date: %a, %d %b %Y %H:%M:%S" with English names, in UTC followed by " GMT",
// or in local time followed by the standard-time zone " +hhmm"/" -hhmm" (no
// zone on a UTC machine, nor when it does not fit). Returns the length
// written, 0 when the line did not fit (the buffer then holds "").
size_t date_line(char* buffer, size_t capacity, int utc, long offset);

// The same for a given moment and local zone (seconds west of UTC, standard
// time); `date_line` calls it with the clock and the platform's zone.
size_t date_line_at(char* buffer, size_t capacity, time_t when, int utc, long zone_west);

// In place: tabs become blanks; blanks and double quotes go from both ends;
// every run of blanks inside becomes one blank.
void tidy_text(char* text);

// Turns a file picker's result (a folder followed by file names, NUL-separated
// and ending with an empty name; or one full path) into a list of full paths,
// NUL-separated and ending with an empty string. The list is allocated with
// malloc and belongs to the caller (free); nullptr when memory is short.
char* expand_file_selection(const char* selection);

// Base64 of `length` bytes with the standard alphabet of RFC 4648, "="
// padded to a multiple of four, NUL-terminated (HTTP Basic tokens, SMTP
// logins). Its length; 0 with `out` emptied when it does not fit.
size_t text_base64(const unsigned char* data, size_t length, char* out, size_t capacity);
