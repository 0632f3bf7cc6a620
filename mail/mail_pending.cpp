// The mail actions of the open-connection dialog. Until the SMTP sender is
// built, mail_send only says so and fails, so the dialog stays open.
#include "calls/place_port.h"
#include "core/ui_port.h"
#include "calls/mail_port.h"

int mail_message(UiWindow dialog, CallRecord* record) { return mail_send(dialog, record, false); }

int mail_announcement(UiWindow dialog, CallRecord* record) { return mail_send(dialog, record, true); }

int mail_send(UiWindow dialog, CallRecord*, bool announcement) {
  const char* what = announcement ? "Mailing the address announcement" : "Sending mail";
  place_status(dialog, "\nmail sending is not available");
  alertf(dialog, 0, "Vesk Mail", "%s is not available yet.", what);
  return 1;
}
