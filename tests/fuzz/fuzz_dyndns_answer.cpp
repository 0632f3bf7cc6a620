// The dynamic-DNS service's answer: the input is what the service sends.
// The first byte picks the way in.
//   even: the answer's lines (cut as the line reader cuts them) through the
//         header/body reader, the result texts and the list's entries;
//         and the common protocol's answer word and address reader;
//   odd:  a whole update (dyndns_update) against a stand-in service on
//         loopback that sends the input and hangs up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "calls/net.h"
#include "core/net_service.h"
#include "core/settings.h"
#include "dyndns/dyndns_nic.h"
#include "dyndns/dyndns_text.h"
#include "dyndns/dyndns_update.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"

namespace {

constexpr size_t MAX_INPUT = 16384;

void setup_once() {
  settings_defaults();
  snprintf(DynaSite, sizeof DynaSite, "%s", "me");
  snprintf(DynaUser, sizeof DynaUser, "%s", "user");
  snprintf(DynaPass, sizeof DynaPass, "%s", "secret");
  ServerTimeout = 2;
}

void check_entries(const char* text) {
  for (const std::string& entry : dyndns_entries(text))
    if (entry.find_first_of("\r\n") != std::string::npos) abort();
}

void lines_only(const std::string& input) {
  DynAnswer answer;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    end = end == std::string::npos ? input.size() : end + 1;
    std::string line = input.substr(at, end - at);
    at = end;
    if (line.size() >= DYNDNS_LINE_SIZE) continue;  // the line reader drops what does not fit
    line = line.c_str();                            // the reader's text ends at a NUL
    DynAnswerStep step = dyndns_answer_line(&answer, line.c_str());
    check_entries(line.c_str());
    if (step == DYN_MARKER) break;
  }
  char text[DYNDNS_LINE_SIZE + 256];
  if (answer.found) {
    if (!strstr(answer.marker_line, DYNDNS_MARKER)) abort();
    dyndns_confirmed_text(text, sizeof text, "Tue Nov 14 22:13:20 2023\n", DynaSite, DynaDomn, true,
                          answer.marker_line);
    check_entries(text);
  }
  const NicAnswer nic = dyndns_nic_answer(input.c_str());
  if (nic.address && nic.code != NIC_GOOD && nic.code != NIC_NOCHG) abort();
  if (!dyndns_nic_words(nic.code)[0]) abort();
  uint32_t address = 0;
  dyndns_find_address(input.c_str(), &address);
  char path[256];
  dyndns_build_path(path, sizeof path, input.c_str(), DynaSite, "act");
  char host[65];
  uint16_t port = 0;
  if (net_server_address(input.c_str(), DYNDNS_DEFAULT_PORT, host, sizeof host, &port) && (port == 0 || !host[0]))
    abort();
}

void whole_update(const uint8_t* data, size_t size) {
  static int32_t listener = -1;
  static uint16_t port = 0;
  if (listener == -1) {
    listener = sock_stream();
    if (listener == -1 || sock_bind_any(listener, 0) != 0 || sock_listen(listener, 4) != 0) abort();
    port = sock_local_port(listener);
  }
  snprintf(DynaServ, sizeof DynaServ, "127.0.0.1:%u", port);
  std::thread service([&] {
    int32_t c = sock_accept(listener, nullptr);
    if (c == -1) return;
    char request[4096];
    sock_recv(c, request, sizeof request);
    if (size) sock_send(c, reinterpret_cast<const char*>(data), static_cast<int>(size));
    sock_shutdown_close(c);
  });
  CallRecord record;
  call_record_init(&record);
  record.sock = -1;
  const int result = dyndns_update(nullptr, nullptr, 1, &record);
  service.join();
  if (result != 0 && result != 1) abort();
  if (record.sock != -1) abort();
  // The password is never shown, unless the service itself sends it back.
  const std::string sent(reinterpret_cast<const char*>(data), size);
  if (sent.find(DynaPass) == std::string::npos)
    for (const ui_fake::Event& e : ui_fake::events_of("dyndns_list_entry"))
      if (e.text.find(DynaPass) != std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_INPUT) return 0;
  static bool once = (setup_once(), true);
  (void)once;
  ui_fake::reset();
  if (data[0] & 1)
    whole_update(data + 1, size - 1);
  else
    lines_only(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
