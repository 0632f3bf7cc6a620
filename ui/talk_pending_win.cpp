// Stand-in for the open-connection dialog until it is built: the talk thread
// only says that the dialog is not there yet, then frees its request.
#include <system_error>
#include <thread>

#include "core/ui_port.h"
#include "ui/talk.h"

namespace {
void talk_pending(CallRequest* request) {
  alert_box(TEMPLATE_REPORT, nullptr, 0, "Vesk Talk", "The open-connection dialog is not available yet.");
  call_request_free(request);
}
}  // namespace

int talk_start(CallRequest* request) {
  try {
    std::thread(talk_pending, request).detach();
  } catch (const std::system_error&) {
    call_request_free(request);
    return -1;
  }
  return 0;
}
