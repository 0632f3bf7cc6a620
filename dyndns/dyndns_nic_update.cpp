#include "dyndns/dyndns_nic_update.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "calls/net.h"
#include "core/settings.h"
#include "dyndns/dyndns_fetch.h"
#include "dyndns/dyndns_nic.h"
#include "dyndns/dyndns_port.h"
#include "dyndns/dyndns_text.h"
#include "dyndns/dyndns_update.h"
#include "platform/crypto.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int DEFAULT_SECONDS = 120;
constexpr size_t REQUEST_SIZE = 4096;

// What the automatic mode remembers between ticks of this run.
std::atomic<uint32_t> local_at_update{0};  // the local address at the last confirmed update
std::atomic<long long> failed_at{0};       // when the last update was not confirmed (seconds), 0 none

int answer_seconds() { return ServerTimeout > 0 ? ServerTimeout : DEFAULT_SECONDS; }

struct NicAccount {
  std::string server, host, check, user, pass;
  bool secure;
  NicAccount() {
    SettingsLock lock;
    server = DynaNic;
    host = DynaHost;
    check = DynaCheck;
    user = DynaUser;
    pass = DynaPass;
    secure = DynaSecure != 0;
  }
  ~NicAccount() { crypto_wipe(&pass[0], pass.size()); }
  NicAccount(const NicAccount&) = delete;
  NicAccount& operator=(const NicAccount&) = delete;
};

// The public address a check address shows, or 0.
uint32_t checked_address(UiWindow list, CallRecord* record, const std::string& url) {
  std::string server, path;
  bool secure = false;
  if (!dyndns_split_url(url.c_str(), &server, &path, &secure)) return 0;
  char request[1024];
  snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: %s\r\nUser-Agent: Vesk/%s\r\n\r\n", path.c_str(),
           server.c_str(), VESK_VERSION);
  std::string body;
  uint32_t address = 0;
  if (!dyndns_fetch(list, record, server.c_str(), secure ? DYNDNS_NIC_TLS_PORT : DYNDNS_NIC_PORT, secure, request,
                    answer_seconds(), &body) ||
      !dyndns_find_address(body.c_str(), &address)) {
    return 0;
  }
  return address;
}

std::string first_line(const std::string& body) {
  size_t from = body.find_first_not_of("\r\n \t");
  if (from == std::string::npos) return "";
  return body.substr(from, body.find_first_of("\r\n", from) - from);
}

void show_result(UiWindow window, UiWindow list, const NicAccount& a, const std::string& line, NicCode code) {
  char now[64];
  dyndns_calendar_text(now, sizeof now, sys_now());
  char text[2048];
  snprintf(text, sizeof text, "IP Updated at %s", now);
  dyndns_time_text(window, text);
  dyndns_list_clear(list);
  snprintf(text, sizeof text, "%s\nHOST %s: %.200s\n%s", now, a.host.c_str(), line.c_str(), dyndns_nic_words(code));
  dyndns_list_add(list, text, true);
}

int take_answer(UiWindow window, UiWindow list, const NicAccount& a, const std::string& body, uint32_t myip) {
  const std::string line = first_line(body);
  const NicAnswer answer = dyndns_nic_answer(line.c_str());
  show_result(window, list, a, line, answer.code);
  if (answer.code == NIC_GOOD || answer.code == NIC_NOCHG) {
    DynaAddr = static_cast<int>(answer.address ? answer.address : myip);
    DynaTime = static_cast<int>(sys_now());
    local_at_update = net_local_address(dyndns_identity_button());
    failed_at = 0;
    return 0;
  }
  failed_at = sys_now();
  if (dyndns_nic_stops(answer.code)) {
    DynaStop = answer.code + 1;
    dyndns_list_add(list, "Automatic updates have stopped: change the DynDNS settings or press Activate/Update.", true);
  }
  return 1;
}

}  // namespace

int dyndns_nic_update(UiWindow window, UiWindow list, int activate, CallRecord* record) {
  dyndns_list_clear(list);
  const NicAccount a;
  if (a.host.empty() || a.server.empty() || a.user.empty() || a.pass.empty()) {
    dyndns_list_add(list, "Your account data is not valid.", true);
    dyndns_list_add(list, "Please examine the 'DynDNS' setup panel.", true);
    return -1;
  }
  if (!activate) {
    dyndns_list_add(list, "This protocol has no deactivation; automatic updates have stopped.", true);
    return 1;
  }
  uint32_t myip = 0;
  char dotted[16] = "";
  if (!a.check.empty()) {
    myip = checked_address(list, record, a.check);
    if (!myip) {
      dyndns_list_add(list, ("The public address could not be read from " + a.check).c_str(), true);
      return 1;
    }
    sock_dotted(myip, dotted, sizeof dotted);
  }
  dyndns_list_add(list, "connecting, takes a while...", false);
  std::unique_ptr<char[]> token(new (std::nothrow) char[DYNDNS_TOKEN_SIZE]);
  std::unique_ptr<char[]> request(new (std::nothrow) char[REQUEST_SIZE]);
  if (!token || !request) return 1;
  std::string server_host = a.server.substr(0, a.server.find(':'));
  const bool built =
      basic_credentials(token.get(), DYNDNS_TOKEN_SIZE, a.user.c_str(), a.pass.c_str()) &&
      dyndns_nic_request(request.get(), REQUEST_SIZE, a.host.c_str(), dotted, server_host.c_str(), token.get());
  crypto_wipe(token.get(), DYNDNS_TOKEN_SIZE);
  std::string body;
  const bool fetched =
      built && dyndns_fetch(list, record, a.server.c_str(), a.secure ? DYNDNS_NIC_TLS_PORT : DYNDNS_NIC_PORT, a.secure,
                            request.get(), answer_seconds(), &body);
  crypto_wipe(request.get(), REQUEST_SIZE);
  if (!built) dyndns_list_add(list, "The update request is too long; please shorten the 'DynDNS' settings.", true);
  if (!fetched) {
    failed_at = sys_now();
    return 1;
  }
  return take_answer(window, list, a, body, myip);
}

bool dyndns_auto_due(UiWindow list, CallRecord* record) {
  if (DynaProto != 1) return dyndns_address_changed(net_local_address(dyndns_identity_button()), DynaAddr);
  if (DynaStop) return false;
  if (failed_at && sys_now() - failed_at < DYNDNS_RETRY_SECONDS) return false;
  const std::string check = settings_text(DynaCheck);
  if (!check.empty()) {
    const uint32_t public_address = checked_address(list, record, check);
    return public_address != 0 && static_cast<int>(public_address) != DynaAddr;
  }
  // Without a check address a changed local address is the sign; the
  // provider then says what the public one is.
  const uint32_t local = net_local_address(dyndns_identity_button());
  return local != 0 && local != local_at_update;
}

void dyndns_nic_forget() {
  local_at_update = 0;
  failed_at = 0;
}
