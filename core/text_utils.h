// Small text services: the date line, tidying a typed text, and the list of
// paths from a multi-selection file picker.
#pragma once
#include <cstddef>
#include <ctime>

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
