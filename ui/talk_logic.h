// The rules of the open-connection dialog that need no window: which buttons
// are enabled, which button a request presses by itself, and the flags a
// request sets.
#pragma once
#include <cstdint>

struct TalkRuleInput {
  const char* to;  // the To text
  uint32_t opts;   // the record's flags (preset-text bit)
  bool has_text;   // the text field is not empty
  const char* smtp_server;
  const char* email_addr;
  const char* pop3_server;
  const char* pop3_user;
};

struct TalkEnabled {
  bool chat;
  bool message;  // Message and PopNote alike
  bool popnote;
  bool email;
  bool dynapost;
  bool mailbox;  // the MailBox radio
};

TalkEnabled open_connection_rules(const TalkRuleInput& in);

// The button a request with a kind presses by itself (0 when the flags are
// not automatic): DynaPost, else Chat, else Email, else Message, else PopNote.
int talk_auto_button(uint32_t opts);

// The flags a request of a kind adds to a new record: none for kind 0 (talk),
// else automatic and preset text with the kind's service (none for an
// unknown kind).
uint32_t talk_request_flags(int kind);
