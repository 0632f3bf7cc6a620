/*
 * Turns what a user typed into the pieces of a mail, without touching the network. Addresses are
 * checked first, then the subject and body lines are examined for 8-bit characters and length,
 * which decides between plain text and encoding. The encoders work byte by byte on windows-1252
 * text and build whole tokens, so a line or word is never broken inside an escape. The functions
 * keep no state between calls, except for the counter behind the message ids. Failure shows as
 * false, an empty string or a fallback value.
 */
#include "mail/mail_text.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/text_utils.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr size_t ADDRESS_MAX = 254;
constexpr size_t SUBJECT_PLAIN_MAX = 900;  // a longer 7-bit subject is folded as encoded words
constexpr size_t ENCODED_WORD_MAX = 75;
const char* const WORD_START = "=?windows-1252?Q?";
const char* const WORD_END = "?=";

// The loop variable must be unsigned: where plain char is signed, a byte such as 0xF6 is negative
// and would never reach 0x80.
bool eight_bit(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

// The first test also catches NUL, which strchr would otherwise find as the end of its own list.
// Bytes from 0x80 up are let through.
bool address_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return false;
  return strchr("<>,;()\"", c) == nullptr;
}

// The high four bits come first: 0xF6 becomes "=F6".
void hex_byte(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += '=';
  out += digits[c >> 4];
  out += digits[c & 15];
}

// A byte of an RFC 2047 Q-encoded word.
std::string q_token(unsigned char c) {
  // Since "_" stands for a blank, a real underscore has to go as "=5F"; "=" and "?" are escaped as
  // well, because they frame the encoded word.
  std::string token;
  if (c == ' ') {
    token = "_";
  } else if (isalnum(c) || strchr("!*+-/", c)) {
    token = static_cast<char>(c);
  } else {
    hex_byte(token, c);
  }
  return token;
}

}  // namespace

bool mail_has_line_break(const char* text) { return text && strpbrk(text, "\r\n") != nullptr; }

bool mail_bare_address(const char* text, char* out, size_t capacity) {
  if (capacity) out[0] = '\0';
  if (!text || capacity == 0) return false;
  const char* from = text;
  const char* to = text + strlen(text);
  const char* open = strchr(text, '<');
  if (open) {
    const char* close = strchr(open + 1, '>');
    if (!close) return false;
    from = open + 1;
    to = close;
  }
  while (from < to && isspace(static_cast<unsigned char>(*from))) ++from;
  while (to > from && isspace(static_cast<unsigned char>(to[-1]))) --to;
  const size_t length = static_cast<size_t>(to - from);
  if (length == 0 || length > ADDRESS_MAX || length >= capacity) return false;
  for (const char* p = from; p < to; ++p)
    if (!address_char(static_cast<unsigned char>(*p))) return false;
  memcpy(out, from, length);
  out[length] = '\0';
  return true;
}

bool mail_single_recipient(const char* text) {
  char bare[ADDRESS_MAX + 1];
  if (!mail_bare_address(text, bare, sizeof bare)) return false;
  bool quoted = false;
  int opens = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    if (*p == ',' || *p == ';') return false;
    if (*p == '<' && ++opens > 1) return false;
  }
  return !quoted;
}

std::string mail_subject_of(const char* subject, const char* body) {
  if (subject && subject[0]) return std::string(subject, strnlen(subject, MAIL_SUBJECT_MAX));
  const char* text = body ? body : "";
  // The shorter of the two limits wins: substr stops at the end of the 64-character copy even when
  // the line break lies further on. A body that begins with a line break gives an empty subject.
  return std::string(text, strnlen(text, MAIL_BODY_SUBJECT_MAX)).substr(0, strcspn(text, "\r\n"));
}

std::vector<std::string> mail_split_lines(const char* body) {
  std::vector<std::string> lines;
  const char* p = body ? body : "";
  // Testing at the end makes an empty body give one empty line. CR and then LF are skipped as one
  // break, so "a\r\n\r\nb" becomes "a", "", "b", while "a\r\n" becomes just "a".
  do {
    const size_t length = strcspn(p, "\r\n");
    lines.emplace_back(p, length);
    p += length;
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
  } while (*p);
  return lines;
}

bool mail_needs_encoding(const std::string& subject, const std::vector<std::string>& lines) {
  if (eight_bit(subject)) return true;
  for (const std::string& line : lines)
    if (line.size() > MAIL_LINE_MAX || eight_bit(line)) return true;
  return false;
}

// A blank or tab at the end of the line is escaped, since mail transport may strip it there. An
// empty line still gives one empty piece, so the line is not lost.
std::vector<std::string> mail_quoted_printable(const std::string& line) {
  std::vector<std::string> out;
  std::string piece;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    std::string token;
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
      token = static_cast<char>(c);
    } else {
      hex_byte(token, c);
    }
    // Room for the token and, unless it ends the line, a soft break.
    const size_t need = piece.size() + token.size() + (last ? 0 : 1);
    // With 75 characters in the piece, one more plain character fits only if it is the line's last
    // (76). Otherwise it needs 77 with the soft break, so the 75 go out with "=" as a full line of
    // 76.
    if (need > MAIL_QP_LINE) {
      out.push_back(piece + "=");
      piece.clear();
    }
    piece += token;
  }
  out.push_back(piece);
  return out;
}

namespace {

// A text as RFC 2047 encoded words (windows-1252, Q encoding), each within
// the 75 characters a word may have.
std::vector<std::string> encoded_words(const std::string& text) {
  // The frame takes 19 characters, leaving 56 for the text: 56 plain letters, or 18 escaped bytes
  // of three characters each. windows-1252 has one byte per character, so a new word can begin at
  // any token.
  const size_t frame = strlen(WORD_START) + strlen(WORD_END);
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : text) {
    const std::string token = q_token(c);
    if (frame + word.size() + token.size() > ENCODED_WORD_MAX) {
      words.push_back(WORD_START + word + WORD_END);
      word.clear();
    }
    word += token;
  }
  words.push_back(WORD_START + word + WORD_END);
  return words;
}

}  // namespace

std::vector<std::string> mail_subject_header(const std::string& subject) {
  std::vector<std::string> lines;
  // At the limit, "Subject: " and 900 characters make 909, still below the 998 a mail line may
  // hold.
  if (!eight_bit(subject) && subject.size() <= SUBJECT_PLAIN_MAX) {
    lines.push_back("Subject: " + subject);
    return lines;
  }
  // The leading blank marks a line as the continuation of the header. Readers drop the white space
  // between neighbouring encoded words, so the subject joins up without gaps.
  for (const std::string& word : encoded_words(subject))
    lines.push_back(std::string(lines.empty() ? "Subject: " : " ") + word);
  return lines;
}

// The name is trimmed and freed of its quotes before encoding, as quotes inside an encoded word
// would show up as part of the name. The bracketed address is copied unchanged.
std::string mail_address_header(const char* text) {
  const std::string typed = text ? text : "";
  const size_t open = typed.find('<');
  if (!eight_bit(typed) || open == std::string::npos) return typed;
  std::string name = typed.substr(0, open);
  while (!name.empty() && isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  size_t from = 0;
  while (from < name.size() && isspace(static_cast<unsigned char>(name[from]))) ++from;
  name = name.substr(from);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string plain;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      // The bound keeps a backslash just before the closing quote from taking that quote as its
      // character; such a backslash is kept itself.
      if (name[i] == '\\' && i + 2 < name.size()) ++i;  // a quoted pair stands for its character
      plain += name[i];
    }
    name = plain;
  }
  std::string out;
  for (const std::string& word : encoded_words(name)) out += word + " ";
  return out + typed.substr(open);
}

// Compares the same moment as local and as UTC calendar fields. The day of the year jumps at New
// Year, so differing years count as one day either way: 00:30 on 1 January local against 23:30 on
// 31 December UTC is 1440 - 23 * 60 = 60 minutes. When either conversion fails the offset is 0.
int mail_utc_offset_minutes(time_t when) {
  struct tm local;
  struct tm utc;
  if (!sys_local_time(when, &local) || !sys_utc_time(when, &utc)) return 0;
  int days = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
  return days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
}

std::string mail_date_header(time_t when, int offset_minutes) {
  char line[80];
  // Formatted without a zone, then the zone always: RFC 5322 needs one, UTC included.
  if (date_line_at(line, sizeof line, when, 0, 0) == 0) return std::string();
  // The sign is taken off first so that division and remainder work on a positive number: -210
  // gives 3 and 30, written " -0330".
  const int away = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char zone[16];
  snprintf(zone, sizeof zone, " %c%02d%02d", offset_minutes < 0 ? '-' : '+', (away / 60) % 100, away % 60);
  return std::string(line) + zone;
}

// Seconds, a counter shared by all threads and the low 32 bits of a steady clock together keep ids
// apart, even for mails sent within one second. The fallback is used only when the sender has
// nothing after an "@"; a domain that fails the check is replaced by "vesk.invalid", so odd
// characters stay out of the header.
std::string mail_message_id(const char* sender_address, const char* fallback, time_t when) {
  static std::atomic<unsigned> counter{0};
  const char* at = sender_address ? strrchr(sender_address, '@') : nullptr;
  const char* domain = at && at[1] ? at + 1 : fallback;
  if (!domain || !mail_valid_domain(domain)) domain = "vesk.invalid";
  char id[400];
  const unsigned serial = ++counter;
  const unsigned long long stamp = static_cast<unsigned long long>(when);
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  snprintf(id, sizeof id, "Message-ID: <%llx.%x.%llx.vesk@%s>", stamp, serial,
           static_cast<unsigned long long>(ticks) & 0xffffffffULL, domain);
  return id;
}

// label counts the characters since the last dot. A zero there refuses a leading dot, two dots in
// a row and, at the end, a trailing one; previous catches a label ending in a hyphen.
bool mail_valid_domain(const char* name) {
  if (!name) return false;
  const size_t length = strlen(name);
  if (length == 0 || length > 253) return false;
  size_t label = 0;
  char previous = '.';
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (c == '.') {
      if (label == 0 || previous == '-') return false;
      label = 0;
    } else if (isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (label == 0 && c == '-') return false;
      if (++label > 63) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return label > 0 && previous != '-';
}

bool mail_dotted_domain(const char* name) { return mail_valid_domain(name) && strchr(name, '.') != nullptr; }

void mail_helo_name(const char* host_name, uint32_t own_address, char* out, size_t capacity) {
  if (capacity == 0) return;
  if (mail_dotted_domain(host_name)) {
    snprintf(out, capacity, "%s", host_name);
    return;
  }
  char dotted[32] = "127.0.0.1";
  if (own_address) sock_dotted(own_address, dotted, sizeof dotted);
  snprintf(out, capacity, "[%s]", dotted);
}
