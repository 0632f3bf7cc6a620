#include "dyndns/dyndns_nic.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "platform/sock.h"

namespace {

struct Word {
  const char* word;
  NicCode code;
  const char* plain;
};

const Word WORDS[] = {
    {"good", NIC_GOOD, "The host name now points at the new address."},
    {"nochg", NIC_NOCHG, "The host name already pointed at this address: nothing changed."},
    {"badauth", NIC_BADAUTH, "The provider refused the user name or password."},
    {"notfqdn", NIC_NOTFQDN, "The host name is not a full domain name (like me.example.net)."},
    {"nohost", NIC_NOHOST, "The provider knows no such host name in this account."},
    {"numhost", NIC_NUMHOST, "Too many host names in one request."},
    {"abuse", NIC_ABUSE, "The provider has blocked this host name for too many updates."},
    {"badagent", NIC_BADAGENT, "The provider does not accept this program's requests."},
    {"dnserr", NIC_DNSERR, "The provider's name server failed; try again later."},
    {"911", NIC_911, "The provider has a problem or is down for maintenance; try again later."},
};

}  // namespace

NicAnswer dyndns_nic_answer(const char* line) {
  NicAnswer answer{NIC_UNKNOWN, 0};
  while (*line == ' ' || *line == '\t') ++line;
  size_t length = 0;
  while (line[length] && !isspace(static_cast<unsigned char>(line[length]))) ++length;
  for (const Word& w : WORDS) {
    if (strlen(w.word) != length || strncmp(line, w.word, length) != 0) continue;
    answer.code = w.code;
    if (w.code == NIC_GOOD || w.code == NIC_NOCHG) dyndns_find_address(line + length, &answer.address);
    return answer;
  }
  return answer;
}

const char* dyndns_nic_words(NicCode code) {
  for (const Word& w : WORDS)
    if (w.code == code) return w.plain;
  return "The provider gave an answer this program does not know.";
}

bool dyndns_nic_stops(NicCode code) {
  return code == NIC_BADAUTH || code == NIC_NOHOST || code == NIC_ABUSE || code == NIC_BADAGENT || code == NIC_911;
}

size_t dyndns_nic_request(char* out, size_t capacity, const char* hostname, const char* myip, const char* server,
                          const char* token) {
  const bool with_ip = myip && myip[0];
  const int n = snprintf(out, capacity,
                         "GET /nic/update?hostname=%s%s%s HTTP/1.0\r\nHost: %s\r\nAuthorization: Basic %s\r\n"
                         "User-Agent: Vesk/%s\r\n\r\n",
                         hostname, with_ip ? "&myip=" : "", with_ip ? myip : "", server, token, VESK_VERSION);
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    if (capacity) out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n);
}

bool dyndns_find_address(const char* text, uint32_t* address) {
  for (const char* p = text; *p; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p)) ||
        (p > text && (isdigit(static_cast<unsigned char>(p[-1])) || p[-1] == '.'))) {
      continue;
    }
    size_t length = strspn(p, "0123456789.");
    if (length > 15) continue;
    char dotted[16];
    memcpy(dotted, p, length);
    dotted[length] = '\0';
    if (sock_parse_dotted(dotted, address)) return true;
  }
  return false;
}
