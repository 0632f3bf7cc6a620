// Keys of levels 2 and 3, and the password that level 3 asks for.
#include <cstdio>
#include <cstring>

#include "calls/net.h"
#include "chat/chat_cipher.h"
#include "chat/chat_port.h"
#include "chat/privacy.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {

void wipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

int gcd(int a, int b) { return b == 0 ? a : gcd(b, a % b); }

// The password is laid over the key again and again until key and password
// line up again: the least common multiple of 8 and its length in characters.
void mix_password(uint8_t key[CHAT_KEY_SIZE], const char* password) {
  const int n = static_cast<int>(strnlen(password, CHAT_PASSWORD_MAX));
  if (n == 0) return;
  const int rounds = CHAT_KEY_SIZE / gcd(CHAT_KEY_SIZE, n) * n;
  for (int k = 0; k < rounds; ++k)
    key[k % CHAT_KEY_SIZE] = static_cast<uint8_t>(key[k % CHAT_KEY_SIZE] ^ static_cast<uint8_t>(password[k % n]));
}

}  // namespace

uint32_t chat_local_address(const CallRecord* record) {
  // The address this connection really leaves from is the one the peer sees;
  // the host name's first address may be another interface's (or loopback's
  // neighbour 127.0.1.1) and would give the two ends different keys.
  uint32_t own = sock_own_address(__atomic_load_n(&record->sock, __ATOMIC_ACQUIRE));
  return own != 0 ? own : net_local_address(nullptr);
}

void key_build(CallRecord* record, int destination, int level, const char* password) {
  if (!record || level < 2) return;
  if (level > CHAT_LEVEL_MAX) level = CHAT_LEVEL_MAX;
  const uint32_t local = chat_local_address(record);
  const uint32_t peer = record->addr.address;
  uint8_t key[CHAT_KEY_SIZE];
  if (destination == KEY_RECEIVE)
    chat_key_from_addresses(peer, local, key);
  else
    chat_key_from_addresses(local, peer, key);
  if (level == 2) {
    for (int i = 0; i < CHAT_KEY_SIZE; ++i) key[i] = static_cast<uint8_t>(key[i] ^ chat_level2_mask[i]);
  } else {
    mix_password(key, password ? password : "");
  }
  // A key byte of all zeros or all ones hides nothing in its position.
  for (uint8_t b : key)
    if (b == 0x00 || b == 0xff) chat_beep();

  chat_lock(record);
  switch (destination) {
    case KEY_SEND:
      memcpy(record->skey, key, sizeof key);
      record->scnt = 0;
      break;
    case KEY_RECEIVE:
      memcpy(record->rkey, key, sizeof key);
      record->rcnt = 0;
      break;
    default:
      memcpy(record->pkey, key, sizeof key);
      break;
  }
  chat_unlock(record);
  wipe(key, sizeof key);
}

int password_ask(UiWindow window, CallRecord* record, int direction, int level, char* password) {
  password[0] = '\0';
  if (level <= 2) return 1;
  const bool incoming = direction == CHAT_INCOMING;
  char dotted[16];
  sock_dotted(record->addr.address, dotted, sizeof dotted);
  char prompt[1024];
  snprintf(
      prompt, sizeof prompt, "Please enter a password for %s Level %c %scryption\n%s\n%s\n%.64s\n%.279s",
      incoming ? "Incoming" : "Outgoing", static_cast<char>('0' + (level % 10)), incoming ? "de" : "en",
      incoming ? "(this is to decode the text FROM your partner)" : "(This is the password that scrambles YOUR text)",
      dotted, record->host, record->call);
  char field[CHAT_PASSWORD_FIELD + 1];
  memset(field, 0, sizeof field);
  int ok = password_dialog(window, prompt, field, sizeof field);
  if (ok == 1) {
    const size_t n = strnlen(field, CHAT_PASSWORD_MAX);
    memcpy(password, field, n);
    password[n] = '\0';
  }
  wipe(field, sizeof field);
  if (ok == 1 && password[0] != '\0') return 1;
  password[0] = '\0';
  alert_box(TEMPLATE_REPORT, window, 0, "WARNING",
            "The encryption level was NOT changed\nBecause the password was not acceptable.");
  return 0;
}
