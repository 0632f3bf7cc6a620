/*
 * Assembles a server reply from pieces of any size and draws from it the class digit, the last
 * line and the extensions offered. smtp_reply_feed collects characters until a line feed, then
 * line_complete evaluates the line and decides whether more follow. A partial line waits in the
 * structure for the next call; smtp_reply_start must come before each new reply.
 */
#include "mail/smtp_reply.h"

#include <cctype>
#include <cstring>

#include "core/text_utils.h"

namespace {

bool digit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

// A line "ddd-text" says more lines follow; any other line ends the reply.
bool continues(const char* line, int length) {
  return length >= 4 && digit(line[0]) && digit(line[1]) && digit(line[2]) && line[3] == '-';
}

// The length test makes it a whole-word match: "PLAINTEXT" begins with "PLAIN" but is not it.
bool word_is(const char* at, size_t length, const char* word) {
  return length == strlen(word) && text_starts_nocase(at, word);
}

// An EHLO line "250-AUTH PLAIN LOGIN" or "250 STARTTLS": the extensions the
// sender may use.
void note_extension(SmtpReply* reply, const char* line, int length) {
  if (length < 5) return;
  const char* p = line + 4;
  const char* end = line + length;
  const char* word_end = p;
  while (word_end < end && *word_end != ' ') ++word_end;
  const size_t first = static_cast<size_t>(word_end - p);
  if (word_is(p, first, "STARTTLS")) reply->starttls = true;
  if (!word_is(p, first, "AUTH")) return;
  for (p = word_end; p < end;) {
    while (p < end && *p == ' ') ++p;
    const char* q = p;
    while (q < end && *q != ' ') ++q;
    if (word_is(p, static_cast<size_t>(q - p), "PLAIN")) reply->auth_plain = true;
    if (word_is(p, static_cast<size_t>(q - p), "LOGIN")) reply->auth_login = true;
    p = q;
  }
}

void line_complete(SmtpReply* reply) {
  int length = reply->length;
  if (length > 0 && reply->line[length - 1] == '\r') --length;
  reply->line[length] = '\0';
  // The first line alone sets the class: "250-..." gives 2, a line without a leading digit 0.
  if (reply->lines == 0) reply->code_class = digit(reply->line[0]) ? reply->line[0] - '0' : 0;
  // The first line of an EHLO reply names the server, so it is not searched for extensions.
  if (reply->lines > 0) note_extension(reply, reply->line, length);
  memcpy(reply->last, reply->line, static_cast<size_t>(length) + 1);
  ++reply->lines;
  reply->length = 0;
  if (!continues(reply->last, length)) reply->done = true;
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
  reply->starttls = false;
  reply->auth_plain = false;
  reply->auth_login = false;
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
      // Characters past the limit are dropped while the line goes on; a NUL becomes a blank so it
      // cannot hide the rest.
      reply->line[reply->length++] = c == '\0' ? ' ' : c;
    }
  }
  return used;
}
