#include "ui/talk_logic.h"

#include <cstring>

#include "calls/place_port.h"
#include "core/call_record.h"
#include "ui/talk_ids.h"

// The dialog hands a pressed button's id to placing a call as its action.
static_assert(BTN_CHAT == PLACE_CHAT && BTN_MESSAGE == PLACE_MESSAGE && BTN_POPNOTE == PLACE_POPNOTE &&
                  BTN_EMAIL == PLACE_EMAIL && BTN_DYNAPOST == PLACE_DYNAPOST && BTN_CANCEL == PLACE_CANCEL,
              "the action buttons' ids are their actions");

namespace {
bool set(const char* text) { return text && text[0] != '\0'; }
}  // namespace

TalkEnabled open_connection_rules(const TalkRuleInput& in) {
  const bool t = set(in.to);
  const bool x = (in.opts & CF_PRESET) && in.has_text;
  const bool m = set(in.smtp_server) && set(in.email_addr);
  // A "+" counts anywhere, but a target that begins with one is no peer: "+ann" can allow Email
  // and DynaPost, but not Chat.
  const bool p = t && strchr(in.to, '+') != nullptr;
  const bool peer = t && in.to[0] != '+';
  TalkEnabled e;
  e.chat = peer;
  e.message = peer && x;
  e.popnote = peer && x;
  e.email = t && x && m && p;
  e.dynapost = t && m && p;
  e.mailbox = set(in.pop3_server) && set(in.pop3_user);
  return e;
}

int talk_auto_button(uint32_t opts) {
  if (!(opts & CF_AUTOMATIC)) return 0;
  if (opts & CF_ADDRPOST) return BTN_DYNAPOST;
  if (opts & CF_CHAT) return BTN_CHAT;
  if (opts & CF_EMAIL) return BTN_EMAIL;
  if (opts & CF_MESSAGE) return BTN_MESSAGE;
  return BTN_POPNOTE;
}

uint32_t talk_request_flags(int kind) {
  static const uint32_t service[] = {0, CF_CHAT, CF_MESSAGE, CF_POPNOTE, CF_EMAIL, CF_ADDRPOST};
  // Returns before CF_AUTOMATIC is added, so talk_auto_button gives 0 and the user chooses the
  // action.
  if (kind == 0) return 0;
  // A kind of no known service (only from a forwarded block) still acts by
  // itself: it presses PopNote.
  const uint32_t extra = kind > 0 && kind <= 5 ? service[kind] : 0;
  return CF_AUTOMATIC | CF_PRESET | extra;
}
