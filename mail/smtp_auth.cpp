#include "mail/smtp_auth.h"

#include <cstring>

#include "core/text_utils.h"

namespace {

constexpr size_t SECRET_MAX = 512;                          // user name and password together
constexpr size_t WIRE_MAX = (SECRET_MAX + 2) / 3 * 4 + 32;  // their Base64 and the command

void wipe(void* memory, size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(memory);
  while (length--) *p++ = 0;
}

// Sends "<prefix><Base64 of data>" and reads the reply: its class, or
// SMTP_CLASS_FAILED when the line would not fit.
int send_encoded(SmtpSession* session, const char* prefix, const unsigned char* data, size_t length,
                 const char* shown) {
  char line[WIRE_MAX];
  const size_t at = strlen(prefix);
  memcpy(line, prefix, at);
  if (!text_base64(data, length, line + at, sizeof line - at)) return SMTP_CLASS_FAILED;
  const int answer = smtp_secret_command(session, line, shown);
  wipe(line, sizeof line);
  return answer;
}

// RFC 4616: authorisation identity (none), NUL, user, NUL, password.
int login_plain(SmtpSession* session, const char* user, const char* password) {
  unsigned char joined[SECRET_MAX + 2];
  const size_t u = strlen(user);
  const size_t p = strlen(password);
  if (u + p > SECRET_MAX) return SMTP_AUTH_REFUSED;
  joined[0] = 0;
  memcpy(joined + 1, user, u);
  joined[u + 1] = 0;
  memcpy(joined + u + 2, password, p);
  const int answer = send_encoded(session, "AUTH PLAIN ", joined, u + p + 2, "AUTH PLAIN (hidden)");
  wipe(joined, sizeof joined);
  return answer == 2 ? SMTP_SENT : SMTP_AUTH_REFUSED;
}

// The older exchange: the user name and the password each after a 334 prompt.
int login_prompted(SmtpSession* session, const char* user, const char* password) {
  if (strlen(user) > SECRET_MAX || strlen(password) > SECRET_MAX) return SMTP_AUTH_REFUSED;
  if (smtp_command(session, "AUTH LOGIN") != 3) return SMTP_AUTH_REFUSED;
  const unsigned char* name = reinterpret_cast<const unsigned char*>(user);
  if (send_encoded(session, "", name, strlen(user), "(user name hidden)") != 3) return SMTP_AUTH_REFUSED;
  const unsigned char* secret = reinterpret_cast<const unsigned char*>(password);
  return send_encoded(session, "", secret, strlen(password), "(password hidden)") == 2 ? SMTP_SENT : SMTP_AUTH_REFUSED;
}

}  // namespace

int smtp_login(SmtpSession* session, const char* user, const char* password) {
  if (!session->conn.tls) return SMTP_CLEAR_PASSWORD;
  if (session->auth_plain) return login_plain(session, user, password ? password : "");
  if (session->auth_login) return login_prompted(session, user, password ? password : "");
  return SMTP_NO_AUTH;
}
