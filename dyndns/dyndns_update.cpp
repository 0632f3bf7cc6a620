// One dynamic-DNS update.
#include "dyndns/dyndns_update.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "calls/net.h"
#include "calls/net_reader.h"
#include "core/net_service.h"
#include "core/settings.h"
#include "dyndns/dyndns_nic_update.h"
#include "dyndns/dyndns_port.h"
#include "dyndns/dyndns_text.h"
#include "platform/crypto.h"
#include "platform/sys.h"

namespace {

constexpr int DEFAULT_ANSWER_SECONDS = 120;
constexpr size_t REQUEST_SIZE = 4096;

// Zero and negative settings both fall back, so the result is always positive: ServerTimeout 30
// gives 30, while 0 or -5 gives 120.
int answer_seconds() { return ServerTimeout > 0 ? ServerTimeout : DEFAULT_ANSWER_SECONDS; }

// The attribute has the compiler check the arguments: the format is the third parameter and its
// values start at the fourth.
void list_addf(UiWindow list, bool result, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Text beyond 2047 characters is cut off, and a '\n' in the format splits the message into several
// list entries.
void list_addf(UiWindow list, bool result, const char* fmt, ...) {
  char text[2048];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  dyndns_list_add(list, text, result);
}

// The account an update uses, copied once at its start: Setup may change the
// settings while the update runs.
struct Account {
  std::string serv, url, site, domn, user, pass;
  Account() {
    SettingsLock lock;
    serv = DynaServ;
    url = DynaUrl;
    site = DynaSite;
    domn = DynaDomn;
    user = DynaUser;
    pass = DynaPass;
  }
  ~Account() {
    crypto_wipe(&pass[0], pass.size());  // no copy of the password stays behind
  }
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;
};

bool account_complete(const Account& a) { return !a.site.empty() && a.user.size() >= 3 && a.pass.size() >= 3; }

// Connects the record to the service; false after listing why not.
bool connect_service(UiWindow list, CallRecord* record, const Account& a) {
  const char* serv = a.serv.c_str();
  call_record_init(record);
  record->opts = CF_QUIET;
  uint16_t port = 0;
  if (!net_server_address(serv, DYNDNS_DEFAULT_PORT, record->host, sizeof record->host, &port)) {
    list_addf(list, false, "could not connect to %s", serv);
    list_addf(list, false, "%s", "The service's address is not a host name with an optional :port.");
    return false;
  }
  record->port = port;
  snprintf(record->call, sizeof record->call, "%s", serv);
  if (!net_connect_call(record)) {
    list_addf(list, false, "could not connect to %s", serv);
    list_addf(list, false, "%s", net_error_text(record->serr));
    return false;
  }
  return true;
}

bool send_request(UiWindow list, CallRecord* record, int activate, const Account& a) {
  char path[1024];
  std::unique_ptr<char[]> token(new (std::nothrow) char[DYNDNS_TOKEN_SIZE]);
  std::unique_ptr<char[]> request(new (std::nothrow) char[REQUEST_SIZE]);
  if (!token || !request) return false;
  if (!dyndns_build_path(path, sizeof path, a.url.c_str(), a.site.c_str(), activate ? "act" : "dec") ||
      !basic_credentials(token.get(), DYNDNS_TOKEN_SIZE, a.user.c_str(), a.pass.c_str()) ||
      !dyndns_format_request(request.get(), REQUEST_SIZE, path, a.serv.c_str(), token.get())) {
    list_addf(list, false, "%s", "The update request is too long; please shorten the 'DynDNS' settings.");
    net_close(&record->sock);
    return false;
  }
  const bool sent = net_send_text(&record->sock, request.get());
  crypto_wipe(token.get(), DYNDNS_TOKEN_SIZE);
  crypto_wipe(request.get(), REQUEST_SIZE);
  if (!sent) list_addf(list, false, "send() fail\n%s", net_error_text(sock_last_error()));
  return sent;
}

enum ReadEnd { READ_CLOSED, READ_MARKER, READ_FAILED, READ_NO_ANSWER };

// Reads the answer line by line until the marker, the end of the connection
// or the deadline.
ReadEnd read_answer(UiWindow list, CallRecord* record, DynAnswer* answer, time_t deadline) {
  static const NetLineRule ANSWER_LINE = {NET_END_LF, NET_LONG_DROP, false};
  std::unique_ptr<NetReader> reader(new (std::nothrow) NetReader);
  if (!reader) return READ_FAILED;
  net_reader_init(reader.get(), &record->sock, true);
  char line[DYNDNS_LINE_SIZE];
  for (;;) {
    const long left = static_cast<long>(deadline - sys_now());
    if (left <= 0) return READ_NO_ANSWER;
    int n = 0;
    const NetLineResult r = net_reader_line(reader.get(), ANSWER_LINE, line, DYNDNS_LINE_SIZE, &n,
                                            net_deadline(static_cast<int>(left)), true);
    if (r == NET_LINE_ENDED) {
      if (answer->in_body) return READ_CLOSED;
      list_addf(list, false, "recv() fail\n%s", net_error_text(sock_last_error()));
      return READ_FAILED;
    }
    if (n == 0) continue;  // the time ran out: the deadline check ends it
    answer->any = true;
    switch (dyndns_answer_line(answer, line)) {
      case DYN_HEADER_LINE:
        break;
      case DYN_HEADER_DONE:
        list_addf(list, false, "%s", "Got header ok, wait a bit...");
        break;
      case DYN_BODY_LINE:
        dyndns_list_add(list, line, false);
        break;
      case DYN_MARKER:
        dyndns_list_add(list, line, false);
        return READ_MARKER;
    }
  }
}

// Deactivation stores 0, which no known address equals, so an automatic check would take any
// address for a change and register it again.
void record_success(int activate) {
  if (activate)
    DynaAddr = static_cast<int>(net_local_address(dyndns_identity_button()));
  else
    DynaAddr = 0;
  DynaTime = static_cast<int>(sys_now());
}

}  // namespace

// The setting keeps the address as a signed int, so the cast compares the same 32 bits: 0xC0A80001
// is stored as -1062731775.
bool dyndns_address_changed(uint32_t local_address, int registered_address) {
  return local_address != 0 && static_cast<int>(local_address) != registered_address;
}

void dyndns_list_add(UiWindow list, const char* text, bool result) {
  for (const std::string& entry : dyndns_entries(text)) dyndns_list_entry(list, entry.c_str(), result);
}

int dyndns_update(UiWindow window, UiWindow list, int activate, CallRecord* record) {
  if (DynaProto == 1) return dyndns_nic_update(window, list, activate, record);
  dyndns_list_clear(list);
  const Account account;
  if (!account_complete(account)) {
    dyndns_list_add(list, "Your account data is not valid.", true);
    dyndns_list_add(list, "Please examine the 'DynDNS' setup panel.", true);
    return -1;
  }
  dyndns_list_add(list, "connecting, takes a while...", false);
  if (!connect_service(list, record, account)) return 1;
  dyndns_list_add(list, "connected!  wait a bit...", false);
  if (!send_request(list, record, activate, account)) return 1;

  DynAnswer answer;
  const ReadEnd end = read_answer(list, record, &answer, sys_now() + answer_seconds());
  net_close(&record->sock);
  if (end == READ_FAILED) return 1;
  if (end == READ_NO_ANSWER) {
    if (answer.any) {
      list_addf(list, true, "The answer of the service %s did not end within %d seconds.", account.serv.c_str(),
                answer_seconds());
    } else {
      list_addf(list, true, "The service %s did not answer within %d seconds.", account.serv.c_str(), answer_seconds());
    }
    return 1;
  }

  char now[64];
  dyndns_calendar_text(now, sizeof now, sys_now());
  char text[DYNDNS_LINE_SIZE + 256];
  snprintf(text, sizeof text, "IP Updated at %s", now);
  dyndns_time_text(window, text);
  if (end == READ_MARKER) {
    dyndns_list_clear(list);
    dyndns_confirmed_text(text, sizeof text, now, account.site.c_str(), account.domn.c_str(), activate != 0,
                          answer.marker_line);
    dyndns_list_add(list, text, true);
    record_success(activate);
    return 0;
  }
  dyndns_unconfirmed_text(text, sizeof text, now, account.site.c_str(), account.domn.c_str());
  dyndns_list_add(list, text, true);
  return 1;
}
