// The web server's reading of a request: the first byte picks the way in.
//   even: the parser alone on the text (request line, method, path,
//         extension, If-Modified-Since), checked against its promises;
//   odd:  the whole handler (http_request) on a local stream pair whose
//         client end has sent the input and stopped sending; the client's
//         address is loopback's, as the listener would have filled it in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "log/log_view.h"
#include "platform/sock.h"
#include "tests/fake/ui_fake.h"
#include "tests/fuzz/fuzz_support.h"
#include "web/http_parse.h"
#include "web/http_request.h"

namespace {

constexpr size_t MAX_INPUT = 16384;

void setup_once() {
  settings_defaults();
  snprintf(LogsFil, sizeof LogsFil, "%s", "/dev/null");
  FILE* page = fopen("/tmp/vesk-fuzz-page.htm", "wb");
  if (page) {
    fputs("<html>fuzz</html>\n", page);
    fclose(page);
  }
  snprintf(HttpFil, sizeof HttpFil, "%s", "/tmp/vesk-fuzz-page.htm");
  snprintf(HttpPic, sizeof HttpPic, "%s", "/tmp/vesk-fuzz-none.gif");
  snprintf(HttpZip, sizeof HttpZip, "%s", "/tmp/vesk-fuzz-page.htm");
  ServerTimeout = 1;
}

void parse_only(const std::string& text) {
  HttpRequestInfo info;
  http_parse_request(text.c_str(), &info);
  if (info.status != 0 && info.status != 400 && info.status != 501) abort();
  if (info.status == 0) {
    if (info.method != HTTP_METHOD_GET && info.method != HTTP_METHOD_HEAD) abort();
    if (strlen(info.extension) >= sizeof info.extension) abort();
    const char* file = nullptr;
    const int type = http_pick_file(info.extension, &file);
    if (type < 0 || type >= HTTP_TYPE_COUNT || !file) abort();
    if (info.if_modified && (info.if_modified < text.c_str() || info.if_modified > text.c_str() + text.size())) abort();
    http_not_modified(info.if_modified, 1700000000);
  }
  const size_t end = http_header_end(text.data(), text.size());
  if (end > text.size()) abort();
}

void whole_handler(const uint8_t* data, size_t size, uint8_t config) {
  LogLevel = (config & 2) ? 0x20 : 0;
  ServerHttp = 1 | ((config & 4) ? 0x04 : 0) | ((config & 8) ? 0x08 : 0);
  int32_t server = -1, client = -1;
  if (!fuzz::local_pair(&server, &client)) abort();
  fuzz::say_and_stop(client, data, size);

  CallRecord record;
  memset(&record, 0, sizeof record);
  record.sign = CALL_SIGN;
  record.sock = server;
  record.addr.family = 2;
  sock_parse_dotted("127.0.0.1", &record.addr.address);
  record.addr.port = 0x3930;  // 12345 in network order
  // Another call counts as in progress, as in a running copy: the last request
  // ending within 100 ms of the previous refresh would otherwise wait out
  // the gap to refresh the main window once more, every input.
  active_calls.fetch_add(1);
  http_request(&record);
  active_calls.fetch_sub(1);
  close(client);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_INPUT) return 0;
  static bool once = (setup_once(), true);
  (void)once;
  ui_fake::reset();
  log_view_clear();  // the Log window's lines would pile up over the runs
  const uint8_t config = data[0];
  if (config & 1)
    whole_handler(data + 1, size - 1, config);
  else
    parse_only(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
