// The Talk thread: one open-connection dialog for a request, then the chat
// window when the call became a chat.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "calls/answer_port.h"
#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "platform/thread.h"
#include "ui/talk_dialog_win.h"
#include "ui/talk_logic.h"

namespace {

// The reservation of the program's first thread: the dialog, the call it
// places and the chat window all run on this one.
constexpr size_t TALK_THREAD_STACK = 2u << 20;

void apply_request(CallRecord* record, CallRequest* request) {
  if (!request) return;
  record->opts |= talk_request_flags(request->kind);
  if (request->target) snprintf(record->call, sizeof record->call, "%s", request->target);
  if (request->text) snprintf(record->mesg, CALL_MESG_SIZE + 1, "%s", request->text);
  call_request_free(request);
}

void talk_thread(void* arg) {
  CallRequest* request = static_cast<CallRequest*>(arg);
  static thread_local char buffer[CALL_MESG_SIZE + 1];
  memset(buffer, 0, sizeof buffer);
  CallRecord record;
  call_record_init(&record);
  record.mesg = buffer;
  record.mlen = CALL_MESG_SIZE;
  apply_request(&record, request);
  if (buffer[0] == '\0') snprintf(buffer, sizeof buffer, "%s", settings_text(Message).c_str());

  INT_PTR result = talk_dialog_run(&record);
  if (result == PLACE_END_CHAT) chat_window_run(&record);
  net_close(&record.sock);
  if (active_calls == 0) process_trim_memory();
}

}  // namespace

int talk_start(CallRequest* request) {
  if (sys_thread_start(talk_thread, request, TALK_THREAD_STACK)) return 0;
  call_request_free(request);
  return -1;
}
