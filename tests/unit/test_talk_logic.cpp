// The open-connection dialog's rules: which buttons are enabled, which button
// a request presses by itself, and the flags a request sets.
#include <gtest/gtest.h>

#include "calls/place_port.h"
#include "core/call_record.h"
#include "ui/talk_ids.h"
#include "ui/talk_logic.h"

namespace {

// Chat, Message/PopNote, Email, DynaPost, MailBox as a string of 0 and 1.
std::string enabled(const char* to, bool preset, bool has_text, bool mail, bool pop3) {
  // Each pair of mail settings is given whole or left out whole here, so a half-filled pair has to
  // be tested on its own, as MailNeedsBothServerAndAddress does.
  TalkRuleInput in{to,
                   preset ? static_cast<uint32_t>(CF_PRESET) : 0u,
                   has_text,
                   mail ? "smtp.example" : "",
                   mail ? "me@example" : "",
                   pop3 ? "pop.example" : "",
                   pop3 ? "me" : ""};
  TalkEnabled e = open_connection_rules(in);
  // Message and PopNote share the second digit of the result, which can speak for both only while
  // they agree. The check does not stop the test, so the string is still built after a mismatch.
  EXPECT_EQ(e.message, e.popnote);
  std::string out;
  for (bool b : {e.chat, e.message, e.email, e.dynapost, e.mailbox}) out += b ? '1' : '0';
  return out;
}

}  // namespace

// The part of `to` before the "+" governs the first two digits and the part after it the next two.
// "host+me@mail" with preset, text and mail gives 11110; without the "+" the same settings give
// 11000.
TEST(OpenConnectionRules, TruthTable) {
  struct {
    const char* to;
    bool preset, has_text, mail, pop3;
    const char* want;  // chat, message+popnote, email, dynapost, mailbox
  } cases[] = {
      {"127.0.0.1", false, false, false, false, "10000"},
      {"", true, true, true, true, "00001"},
      {"host", true, true, false, false, "11000"},
      {"host", true, false, false, false, "10000"},  // the bit alone is no text
      {"host", false, true, false, false, "10000"},  // text without the bit
      {"host+me@mail", true, true, true, false, "11110"},
      {"host+me@mail", false, false, true, false, "10010"},  // DynaPost needs no text
      {"host+me@mail", true, true, false, false, "11000"},   // no mail settings
      {"+me@mail", true, true, true, false, "00110"},        // only a mail part
      {"+me@mail", false, false, true, false, "00010"},
      {"host", true, true, true, false, "11000"},  // no "+": no mail
      {"host", false, false, false, true, "10001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enabled(c.to, c.preset, c.has_text, c.mail, c.pop3), c.want)
        << "'" << c.to << "' " << c.preset << c.has_text << c.mail << c.pop3;
  }
}

TEST(OpenConnectionRules, MailNeedsBothServerAndAddress) {
  // Pass 0 leaves out the server and pass 1 the address. With both present this request enables
  // Email and DynaPost, so the missing setting alone must turn them off.
  for (int which = 0; which < 2; ++which) {
    TalkRuleInput in{"host+me@mail", CF_PRESET, true, which ? "smtp" : "", which ? "" : "me@x", "", ""};
    TalkEnabled e = open_connection_rules(in);
    EXPECT_FALSE(e.email);
    EXPECT_FALSE(e.dynapost);
  }
  // The same rule for fetching mail: a server without a user name is not enough for MailBox.
  TalkRuleInput pop{"h", 0, false, "", "", "pop", ""};
  EXPECT_FALSE(open_connection_rules(pop).mailbox);
}

// Rows with several kind bits fix the precedence: CF_ADDRPOST wins over CF_CHAT, CF_CHAT over
// CF_EMAIL, and CF_EMAIL over CF_MESSAGE. With no kind bit the choice falls to PopNote.
TEST(AutomaticButton, OrderOfTheRequestBits) {
  struct {
    uint32_t opts;
    int button;
  } cases[] = {
      {CF_CHAT, 0},  // not automatic
      {CF_AUTOMATIC | CF_ADDRPOST | CF_CHAT, BTN_DYNAPOST},
      {CF_AUTOMATIC | CF_CHAT | CF_EMAIL, BTN_CHAT},
      {CF_AUTOMATIC | CF_EMAIL | CF_MESSAGE, BTN_EMAIL},
      {CF_AUTOMATIC | CF_MESSAGE, BTN_MESSAGE},
      {CF_AUTOMATIC | CF_POPNOTE, BTN_POPNOTE},
      {CF_AUTOMATIC, BTN_POPNOTE},
  };
  for (const auto& c : cases) EXPECT_EQ(talk_auto_button(c.opts), c.button) << std::hex << c.opts;
}

TEST(RequestFlags, KindsToFlags) {
  // These two bits come with every nonzero kind tested, even the unknown 6 and -1. Kind 0 alone
  // yields no flags.
  const uint32_t kept = CF_AUTOMATIC | CF_PRESET;
  EXPECT_EQ(talk_request_flags(0), 0u);
  EXPECT_EQ(talk_request_flags(1), kept | CF_CHAT);
  EXPECT_EQ(talk_request_flags(2), kept | CF_MESSAGE);
  EXPECT_EQ(talk_request_flags(3), kept | CF_POPNOTE);
  EXPECT_EQ(talk_request_flags(4), kept | CF_EMAIL);
  EXPECT_EQ(talk_request_flags(5), kept | CF_ADDRPOST);
  EXPECT_EQ(talk_request_flags(6), kept);
  EXPECT_EQ(talk_request_flags(-1), kept);
  // Kind 9 is unknown, so it carries no kind bit and ends at the PopNote fallback.
  EXPECT_EQ(talk_auto_button(talk_request_flags(9)), BTN_POPNOTE);
  // Each kind presses its own button.
  EXPECT_EQ(talk_auto_button(talk_request_flags(1)), BTN_CHAT);
  EXPECT_EQ(talk_auto_button(talk_request_flags(2)), BTN_MESSAGE);
  EXPECT_EQ(talk_auto_button(talk_request_flags(3)), BTN_POPNOTE);
  EXPECT_EQ(talk_auto_button(talk_request_flags(4)), BTN_EMAIL);
  EXPECT_EQ(talk_auto_button(talk_request_flags(5)), BTN_DYNAPOST);
}
