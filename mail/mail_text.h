// Composing a mail: the envelope addresses, the header lines and the body as
// it goes on the wire (before SMTP's dot-stuffing). 7-bit text keeps the
// plain form; text with 8-bit characters, or a line longer than SMTP carries,
// goes as quoted-printable windows-1252 with an RFC 2047 subject.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

constexpr size_t MAIL_SUBJECT_MAX = 4086;     // a given subject is cut here
constexpr size_t MAIL_BODY_SUBJECT_MAX = 64;  // the first body line as subject
constexpr size_t MAIL_LINE_MAX = 998;         // SMTP's longest line, line end not counted
constexpr size_t MAIL_QP_LINE = 76;           // quoted-printable line length with its soft break

// The bare address of a mail address as typed: the text between the first
// "<" and the next ">", or else the whole text without surrounding blanks.
// False when that is empty, too long, or not one address (blanks, control
// characters, brackets, commas or semicolons in it).
bool mail_bare_address(const char* text, char* out, size_t capacity);

// True when the text holds a CR or LF (it would start a new header line).
bool mail_has_line_break(const char* text);

// True when a typed recipient names one mailbox only: a valid bare address,
// and no comma or semicolon outside a quoted name.
bool mail_single_recipient(const char* text);

// The subject: the given one (cut at 4,086 characters) when not empty, else
// the first line of the body (at most 64 characters).
std::string mail_subject_of(const char* subject, const char* body);

// The body split into lines as the sender sends them: a line ends at CR, LF,
// CR LF or the end; at least one line; no trailing empty line after a final
// line break.
std::vector<std::string> mail_split_lines(const char* body);

// True when the mail must go as MIME quoted-printable: 8-bit characters in
// the subject or body, or a body line longer than 998 characters.
bool mail_needs_encoding(const std::string& subject, const std::vector<std::string>& lines);

// One text line as quoted-printable wire lines (soft breaks "=" keep each
// under 76 characters; the last piece ends the original line).
std::vector<std::string> mail_quoted_printable(const std::string& line);

// The "Subject: " header as one or more lines: plain when 7-bit and short,
// else RFC 2047 encoded words (windows-1252, Q encoding) folded onto
// continuation lines.
std::vector<std::string> mail_subject_header(const std::string& subject);

// A mail address as a header shows it: as typed when 7-bit; a display name
// with 8-bit characters ("\"J\xf6rg\"<j@example.test>") becomes RFC 2047
// encoded words before the angle-bracketed address.
std::string mail_address_header(const char* text);

// The local zone's offset from UTC at a moment, in minutes east, daylight
// saving included.
int mail_utc_offset_minutes(time_t when);

// "Date: Tue, 22 Dec 2026 10:00:00 +0100" for a moment in local time with the
// given offset (minutes east). Empty when it cannot be formatted.
std::string mail_date_header(time_t when, int offset_minutes);

// "Message-ID: <unique@domain>"; the domain is the sender's, else `fallback`.
std::string mail_message_id(const char* sender_address, const char* fallback, time_t when);

// True when a host name is a valid domain name (letters, digits, hyphens in
// dot-separated labels) that can name this machine in HELO.
bool mail_valid_domain(const char* name);

// True for a valid domain name of more than one label ("pc7.example.test"):
// servers refuse a bare "pc7" as a HELO name.
bool mail_dotted_domain(const char* name);

// The name HELO gives this machine: the host name when it is a dotted
// domain name, else the address literal of the connection's own address
// ("[192.0.2.1]"; 127.0.0.1 when that is not known either).
void mail_helo_name(const char* host_name, uint32_t own_address, char* out, size_t capacity);
