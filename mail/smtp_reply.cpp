/*
 * Assembles one server reply from bytes that arrive in arbitrary pieces. smtp_reply_start clears
 * the state, smtp_reply_feed collects a line, and line_complete judges it at each LF until done is
 * set.
 */
#include "mail/smtp_reply.h"

#include <cctype>
#include <cstring>

namespace {

bool digit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// A line "ddd-text" says more lines follow; any other line ends the reply.
bool continues(const char* line, int length) {
  return length >= 4 && digit(line[0]) && digit(line[1]) && digit(line[2]) && line[3] == '-';
}

void line_complete(SmtpReply* reply) {
  int length = reply->length;
  if (length > 0 && reply->line[length - 1] == '\r') --length;
  reply->line[length] = '\0';
  // The first line alone sets the class: "250-a" followed by "550 b" gives 2.
  if (reply->lines == 0) reply->code_class = digit(reply->line[0]) ? reply->line[0] - '0' : 0;
  memcpy(reply->last, reply->line, static_cast<size_t>(length) + 1);
  ++reply->lines;
  reply->length = 0;
  if (!continues(reply->last, length)) reply->done = true;
  // The 512th line is still accepted when it ends the reply.
  if (!reply->done && reply->lines >= SMTP_REPLY_MAX_LINES) {
    reply->bad = true;
    reply->done = true;
  }
}

}  // namespace

void smtp_reply_start(SmtpReply* reply) {
  reply->code_class = 0;
  reply->lines = 0;
  reply->length = 0;
  reply->done = false;
  reply->bad = false;
  reply->line[0] = '\0';
  reply->last[0] = '\0';
}

size_t smtp_reply_feed(SmtpReply* reply, const char* data, size_t length) {
  size_t used = 0;
  while (used < length && !reply->done) {
    const char c = data[used++];
    if (c == '\n') {
      line_complete(reply);
    } else if (reply->length < SMTP_REPLY_TEXT) {
      // A NUL is kept as a blank, or it would cut the stored line short for string functions.
      reply->line[reply->length++] = c == '\0' ? ' ' : c;
    }
  }
  return used;
}
