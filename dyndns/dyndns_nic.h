// The update protocol most dynamic-DNS providers speak: a GET of
// /nic/update?hostname=<name>&myip=<address> with Basic authentication,
// answered by one word ("good 203.0.113.7", "nochg ...", "badauth", ...).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t DYNDNS_NIC_PORT = 80;
constexpr uint16_t DYNDNS_NIC_TLS_PORT = 443;

enum NicCode {
  NIC_GOOD,
  NIC_NOCHG,
  NIC_BADAUTH,
  NIC_NOTFQDN,
  NIC_NOHOST,
  NIC_NUMHOST,
  NIC_ABUSE,
  NIC_BADAGENT,
  NIC_DNSERR,
  NIC_911,
  NIC_UNKNOWN,  // an answer of none of these words
};

struct NicAnswer {
  NicCode code;
  uint32_t address;  // with good and nochg, when the provider names it (network order), else 0
};

// Reads the first line of the answer's body ("good 1.2.3.4\n", "badauth").
NicAnswer dyndns_nic_answer(const char* line);

// The answer in plain words for the window's list.
const char* dyndns_nic_words(NicCode code);

// True for the answers after which a client must not update again by itself
// until the user has changed the settings or asked for it.
bool dyndns_nic_stops(NicCode code);

// The whole request; `myip` may be empty (the provider then takes the
// address the request comes from). 0 when it does not fit.
size_t dyndns_nic_request(char* out, size_t capacity, const char* hostname, const char* myip, const char* server,
                          const char* token);

// The first dotted IPv4 address in a text (a check page's "Current IP
// Address: 203.0.113.7"): false when there is none.
bool dyndns_find_address(const char* text, uint32_t* address);
