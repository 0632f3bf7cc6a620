#include "dyndns/dyndns_fetch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "calls/net.h"
#include "core/net_service.h"
#include "core/ui_port.h"
#include "dyndns/dyndns_update.h"
#include "platform/sock.h"
#include "platform/sys.h"
#include "platform/tls.h"

namespace {

void list_line(UiWindow list, const char* fmt, const char* a, const char* b = "") {
  char text[1024];
  snprintf(text, sizeof text, fmt, a, b);
  dyndns_list_add(list, text, false);
}

void pump() { ui_pump(); }

bool connect_to(UiWindow list, CallRecord* record, const char* server, uint16_t default_port) {
  call_record_init(record);
  record->opts = CF_QUIET;
  uint16_t port = 0;
  if (!net_server_address(server, default_port, record->host, sizeof record->host, &port)) {
    list_line(list, "could not connect to %s\nThe address is not a host name with an optional :port.", server);
    return false;
  }
  record->port = port;
  snprintf(record->call, sizeof record->call, "%s", server);
  if (net_connect_call(record)) return true;
  list_line(list, "could not connect to %s\n%s", server, net_error_text(record->serr));
  return false;
}

// Reads until the server closes, the room is full or the time is up.
bool read_all(CallRecord* record, TlsSession* tls, long long deadline, std::string* raw) {
  char piece[4096];
  while (raw->size() < static_cast<size_t>(DYNDNS_ANSWER_MAX)) {
    const long long left = deadline - sys_monotonic_ms();
    if (left <= 0) return false;
    int got = 0;
    if (tls) {
      const TlsResult r = tls_recv(tls, piece, sizeof piece, &got, left);
      if (r == TLS_CLOSED || r == TLS_FAILED) return true;
      if (r == TLS_TIMED_OUT) return false;
    } else {
      got = net_recv_ms(&record->sock, piece, sizeof piece - 1, NET_BULK, 1, left);
      if (got < 0) return true;
    }
    raw->append(piece, static_cast<size_t>(got));
  }
  return true;
}

std::string body_of(const std::string& raw) {
  size_t at = raw.find("\r\n\r\n");
  if (at != std::string::npos) return raw.substr(at + 4);
  at = raw.find("\n\n");
  return at == std::string::npos ? std::string() : raw.substr(at + 2);
}

}  // namespace

bool dyndns_fetch(UiWindow list, CallRecord* record, const char* server, uint16_t default_port, bool secure,
                  const char* request, int seconds, std::string* answer) {
  answer->clear();
  if (!connect_to(list, record, server, default_port)) return false;
  const long long deadline = sys_monotonic_ms() + static_cast<long long>(seconds) * 1000;
  TlsSession* tls = nullptr;
  if (secure) {
    TlsOptions options;
    options.timeout_ms = static_cast<long long>(seconds) * 1000;
    options.pump = pump;
    char why[512];
    TlsInfo info;
    if (tls_start(&record->sock, record->host, options, &tls, &info, why, sizeof why) != TLS_OK) {
      dyndns_list_add(list, why, true);
      net_close(&record->sock);
      return false;
    }
    char shown[128];
    snprintf(shown, sizeof shown, "connected securely (%s)", info.protocol);
    dyndns_list_add(list, shown, false);
  }
  const int length = static_cast<int>(strlen(request));
  const bool sent = tls ? tls_send(tls, request, length, static_cast<long long>(seconds) * 1000) == TLS_OK
                        : net_send_text(&record->sock, request);
  std::string raw;
  bool ended = false;
  if (sent) ended = read_all(record, tls, deadline, &raw);
  if (tls) tls_close(tls);
  net_close(&record->sock);
  if (!sent) {
    list_line(list, "send() fail\n%s", net_error_text(sock_last_error()));
    return false;
  }
  if (!ended) {
    list_line(list, raw.empty() ? "%s did not answer in time." : "The answer of %s did not end in time.", server);
    return false;
  }
  *answer = body_of(raw);
  return true;
}

bool dyndns_split_url(const char* url, std::string* server, std::string* path, bool* secure) {
  std::string text = url ? url : "";
  *secure = false;
  if (text.compare(0, 8, "https://") == 0) {
    *secure = true;
    text = text.substr(8);
  } else if (text.compare(0, 7, "http://") == 0) {
    text = text.substr(7);
  }
  const size_t slash = text.find('/');
  *server = text.substr(0, slash);
  *path = slash == std::string::npos ? "/" : text.substr(slash);
  return !server->empty();
}
