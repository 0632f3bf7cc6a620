// F12 in a call's windows: the raw call record in a report, for whoever
// chases a fault in a call.
#include "ui/call_dump.h"

#include <cstdio>
#include <cstring>

#include "chat/sealed.h"
#include "core/call_record.h"
#include "core/icon_ids.h"
#include "core/ui_port.h"
#include "platform/sock.h"

namespace {
// Big enough for every field, and for the start of a long message text.
constexpr size_t DUMP_TEXT_SIZE = 2048;
}  // namespace

int call_dump_text(const CallRecord* r, char* out, size_t capacity) {
  char dotted[16] = "";
  sock_dotted(r->addr.address, dotted, sizeof dotted);
  return snprintf(out, capacity,
                  "\nsign: 0x%08lx\ntime: %ld\nport: %u\nopts: 0x%08lx\nfcnt: 0x%08lx\nmlen: %d\nserr: %d\nsock: "
                  "%d\nmesg: %-32s\nsizs: %p\naddr: %s\nhost: %s\ncall: %s\nansw: %s",
                  static_cast<unsigned long>(r->sign), static_cast<long>(r->time), static_cast<unsigned>(r->port),
                  static_cast<unsigned long>(r->opts), static_cast<unsigned long>(r->fcnt), static_cast<int>(r->mlen),
                  static_cast<int>(r->serr), static_cast<int>(r->sock), r->mesg ? r->mesg : "(null)", r->sizs, dotted,
                  r->host, r->call, r->answ);
}

namespace {

// A chat at level 4 or 5 adds its code (its keys are never in the record,
// nor here).
void add_code(const CallRecord* record, char* text, size_t capacity) {
  char code[SEALED_CODE_TEXT];
  if (!sealed_code(record, code)) return;
  const size_t used = strnlen(text, capacity);
  snprintf(text + used, capacity - used, "\ncode: %s", code);
}

}  // namespace

void call_dump(UiWindow owner, const CallRecord* record) {
  if (!record) return;
  char text[DUMP_TEXT_SIZE];
  call_dump_text(record, text, sizeof text);
  add_code(record, text, sizeof text);
  alert_box(TEMPLATE_REPORT, owner, ICON_SETUP, "Debug Info", text);
}
