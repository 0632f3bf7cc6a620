// Reading one SMTP reply: a single line "250 ok", or several lines "250-..."
// ending with the line whose fourth character is not a hyphen. Lines may be
// split across reads in any way; the reader keeps only bounded text.
#pragma once
#include <cstddef>

constexpr int SMTP_REPLY_TEXT = 512;       // kept of a line; the rest is dropped
constexpr int SMTP_REPLY_MAX_LINES = 512;  // a longer reply is refused

struct SmtpReply {
  int code_class;  // the first digit of the first line (2 for 2xx), 0 when not a digit
  int lines;       // complete lines so far
  int length;      // of the line being read (kept part)
  bool done;       // the last line has arrived
  bool bad;        // too many lines: the reply is not usable
  // What an EHLO reply offers (RFC 3207, RFC 4954), from its lines after the first.
  bool starttls;
  bool auth_plain;
  bool auth_login;
  char line[SMTP_REPLY_TEXT + 1];
  char last[SMTP_REPLY_TEXT + 1];  // the last complete line, without its line end
};

void smtp_reply_start(SmtpReply* reply);

// Takes bytes of the reply; returns how many it used. It stops right after
// the reply's last line, so what follows stays for the next reply.
size_t smtp_reply_feed(SmtpReply* reply, const char* data, size_t length);
