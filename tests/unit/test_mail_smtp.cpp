// The SMTP sender against scripted servers on loopback: the dialogue, the
// polite endings, refusals with the server's own line, a dropped QUIT, a
// split multi-line greeting, a stall, and what the mail carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calls/mail_port.h"
#include "calls/net.h"
#include "calls/place_port.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "log/log_view.h"
#include "mail/mail_debug.h"
#include "mail/mail_send.h"
#include "mail/smtp.h"
#include "tests/fake/place_fake.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_mail_server.h"

using mailtest::Step;

namespace {

// A quoted name with the address in angle brackets. The From and Reply-To headers carry the whole
// text, the MAIL FROM command only the address.
const char* const SENDER = "\"Ann Example\"<ann@example.test>";

// A call record together with the buffer its mesg points into. The record does not own the text,
// so a MailCall must outlive the send, and a copy would still point into the first one's buffer.
struct MailCall {
  CallRecord record;
  std::string text;
  MailCall(const std::string& target, const std::string& body) : text(CALL_MESG_SIZE + 1, '\0') {
    call_record_init(&record);
    snprintf(record.call, sizeof record.call, "%s", target.c_str());
    snprintf(&text[0], text.size(), "%s", body.c_str());
    record.mesg = &text[0];
    // The size of the buffer, not the length of the text. The text itself ends at its zero byte.
    record.mlen = CALL_MESG_SIZE;
  }
};

// All of these are global settings, so each test starts from the same sender, timeout and
// switches, whatever the one before left behind.
class Smtp : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    snprintf(EmailAddr, sizeof EmailAddr, "%s", SENDER);
    ServerTimeout = 5;
    ClientShowOK = 1;
    // No signature, so that the tests can compare the body with exactly the text they gave.
    SignOpts = 0;
    // Set again here because the trace test turns it on, and a failed ASSERT could leave that test
    // before it turns it off.
    mail_debug = false;
  }
  // Has to come before the send, and again for each new server, as every server listens on a port
  // of its own.
  void use(const mailtest::Server& server) { snprintf(SmtpServer, sizeof SmtpServer, "%s", server.address().c_str()); }
};

// A server that takes the mail; `after_data` follows the text.
std::vector<Step> accepting(std::vector<Step> after_data = {mailtest::send("250 2.0.0 queued as 42\r\n"),
                                                            mailtest::line(), mailtest::send("221 bye\r\n")}) {
  // Tests change this script by position: step 0 is the greeting, and the first nine steps run up
  // to "354 go ahead". Adding or moving a step here changes what they cut off or replace. The EHLO
  // answer has three lines; a dash after the code means that more follow.
  std::vector<Step> script = {
      mailtest::send("220 mail.example.test ESMTP\r\n"),
      mailtest::line(),
      mailtest::send("250-mail.example.test\r\n250-PIPELINING\r\n250 8BITMIME\r\n"),
      mailtest::line(),
      mailtest::send("250 2.1.0 ok\r\n"),
      mailtest::line(),
      mailtest::send("250 2.1.5 ok\r\n"),
      mailtest::line(),
      mailtest::send("354 go ahead\r\n"),
      mailtest::read_data(),
  };
  // By default these steps take the mail, wait for QUIT and answer it. A test about the ending
  // passes its own instead.
  script.insert(script.end(), after_data.begin(), after_data.end());
  return script;
}

// Returns the value of one header line, or "" when it is missing, so an empty header and a missing
// one look alike. A header continued on a second line gives only its first part.
std::string header_of(const std::string& data, const std::string& name) {
  // Searches backwards from the blank line, so a line of the body that looks like a header is not
  // found. The line break in front of the name keeps "To" from matching inside "Reply-To".
  size_t at = data.rfind("\r\n" + name + ": ", data.find("\r\n\r\n"));
  // The very first line has no line break before it, so the search above misses it and it is
  // checked on its own.
  if (data.compare(0, name.size() + 2, name + ": ") == 0)
    at = 0;
  else if (at == std::string::npos)
    return "";
  else
    at += 2;
  const size_t end = data.find("\r\n", at);
  return data.substr(at + name.size() + 2, end - at - name.size() - 2);
}

// Everything after the first blank line. The closing "." line is not in it, because the server
// stops at that line without keeping it.
std::string body_of(const std::string& data) {
  const size_t at = data.find("\r\n\r\n");
  return at == std::string::npos ? "" : data.substr(at + 4);
}

// Undoes quoted-printable and SMTP's dot-stuffing, as a receiving reader does.
std::string unstuffed(const std::string& wire) {
  // Takes one leading dot from each line, so "..hidden" becomes ".hidden". Each line, the last one
  // included, must end in a line break, as the lines of a received mail do.
  std::string out;
  size_t at = 0;
  while (at < wire.size()) {
    size_t end = wire.find("\r\n", at);
    std::string line = wire.substr(at, end - at);
    if (!line.empty() && line[0] == '.') line.erase(0, 1);
    out += line + "\r\n";
    at = end + 2;
  }
  return out;
}

// Any "=" must be followed either by a line break or by two hex digits, as in "=E9" for the byte
// E9.
std::string qp_decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.compare(i + 1, 2, "\r\n") == 0) {
      // A line break put in only to keep the wire line short: it vanishes together with its "=".
      // The loop's own step makes up the third character.
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

}  // namespace

// Follows one mail through all its stages: the commands, the headers and body the server got, and
// then what the user sees.
TEST_F(Smtp, SendsTheMailWithTheModernEnvelopeAfterAGreetingSplitAcrossReads) {
  std::vector<Step> script = accepting();
  // The greeting's two lines come in two reads with a pause between them.
  script[0] = mailtest::send("220-mail.example.test first\r\n");
  // The second line becomes SEND step 1, which is the one checked below for having no client line
  // before it.
  script.insert(script.begin() + 1, {mailtest::pause_ms(300), mailtest::send("220 second\r\n")});
  mailtest::Server server(script);
  use(server);
  MailCall call("pc7+bob@example.test", "Hello Bob\r\nsee you\r\n");

  // 0 means the mail was handed over.
  EXPECT_EQ(mail_message(nullptr, &call.record), 0);
  ASSERT_TRUE(server.finished());
  const std::vector<std::string> lines = server.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(server.lines_before_send(1), 0u) << "EHLO went out before the greeting's last line";
  // The name after EHLO depends on the machine, so only the command is compared.
  EXPECT_EQ(lines[0].compare(0, 5, "EHLO "), 0) << lines[0];
  EXPECT_EQ(lines[1], "MAIL FROM:<ann@example.test>\r\n");
  // The "pc7+" in front of the address belongs to the call and must not reach the mail server.
  EXPECT_EQ(lines[2], "RCPT TO:<bob@example.test>\r\n");
  EXPECT_EQ(lines[3], "DATA\r\n");
  EXPECT_EQ(lines.back(), "QUIT\r\n");

  const std::string data = server.data();
  EXPECT_EQ(header_of(data, "From"), SENDER);
  EXPECT_EQ(header_of(data, "To"), "bob@example.test");
  EXPECT_EQ(header_of(data, "Reply-To"), SENDER);
  // The subject is the first line of the text, which also stays in the body.
  EXPECT_EQ(header_of(data, "Subject"), "Hello Bob");
  EXPECT_EQ(header_of(data, "X-Mailer"), "Vesk 1.42");
  EXPECT_NE(header_of(data, "Date").find(" +"), std::string::npos);
  // The part after the @ comes from the sender's address.
  const std::string id = header_of(data, "Message-ID");
  EXPECT_EQ(id.front(), '<');
  EXPECT_NE(id.find("@example.test>"), std::string::npos) << id;
  EXPECT_EQ(header_of(data, "MIME-Version"), "") << "a plain 7-bit mail keeps the plain form";
  EXPECT_EQ(body_of(data), "Hello Bob\r\nsee you\r\n");

  EXPECT_TRUE(ui_fake::saw("alert_box", "bob@example.test"));
  EXPECT_EQ(ui_fake::events_of("alert_box")[0].caption, "Message MAILED OK");
  EXPECT_TRUE(ui_fake::saw("place_end"));
  char recent[RECENT_CALLS][RECENT_CALL_SIZE];
  // The list keeps the whole target, "pc7+" included, and the newest call is at the front.
  recent_calls_snapshot(recent);
  EXPECT_STREQ(recent[0], "pc7+bob@example.test");
}

// Each case refuses one step later than the one before, since the polite ending depends on how far
// the dialogue got: QUIT alone before MAIL FROM was sent, RSET and then QUIT from there on.
TEST_F(Smtp, RefusalsShowTheTextAndTheServersLineAndEndPolitely) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    int result;
    // The program's own sentence, then the server's line without its line break. When both EHLO
    // and HELO are refused, the line shown is the answer to HELO.
    const char* status;
    // The DATA case's script ends with the refusal, so its RSET and QUIT are recorded while the
    // server goes on reading after its last step.
    std::vector<std::string> after;  // the client's last lines
  } cases[] = {
      {"greeting 421",
       {mailtest::send("421 too busy\r\n"), mailtest::line(), mailtest::send("221 bye\r\n")},
       SMTP_NO_GREETING,
       "Email Server did not send greeting.\n421 too busy",
       {"QUIT\r\n"}},
      {"HELO refused",
       {mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::send("502 no EHLO\r\n"), mailtest::line(),
        mailtest::send("501 bad name\r\n"), mailtest::line(), mailtest::send("221 bye\r\n")},
       SMTP_HELO_REFUSED,
       "Email Server did not recognize local machine.\n501 bad name",
       {"QUIT\r\n"}},
      {"MAIL FROM 553",
       {mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"), mailtest::line(),
        mailtest::send("553 5.1.8 sender refused\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"),
        mailtest::line(), mailtest::send("221 bye\r\n")},
       SMTP_FROM_REFUSED,
       "Email Server rejected start of mail.\n553 5.1.8 sender refused",
       {"RSET\r\n", "QUIT\r\n"}},
      {"RCPT TO 550",
       {mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"), mailtest::line(),
        mailtest::send("250 ok\r\n"), mailtest::line(),
        mailtest::send("550 5.1.1 <bob@example.test>: no such user\r\n"), mailtest::line(),
        mailtest::send("250 ok\r\n"), mailtest::line(), mailtest::send("221 bye\r\n")},
       SMTP_RCPT_REFUSED,
       "Email Server rejected mail To specified recipient.\n550 5.1.1 <bob@example.test>: no such user",
       {"RSET\r\n", "QUIT\r\n"}},
      {"DATA 554",
       {mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"), mailtest::line(),
        mailtest::send("250 ok\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"), mailtest::line(),
        mailtest::send("554 no valid recipients\r\n")},
       SMTP_DATA_REFUSED,
       "Email Server rejected start of mail text.\n554 no valid recipients",
       {"RSET\r\n", "QUIT\r\n"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_fake::reset();
    mailtest::Server server(c.script);
    use(server);
    MailCall call("pc7+bob@example.test", "text");
    // Every refusal by the server gives the same 1; the status alone tells them apart.
    EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), 1);
    EXPECT_EQ(place_fake::status(), c.status);
    ASSERT_TRUE(server.finished());
    const std::vector<std::string> lines = server.lines();
    // With fewer lines than expected, the range below would start before the first one.
    ASSERT_GE(lines.size(), c.after.size());
    // Only the end of the dialogue is compared, so the commands before the refusal need not be
    // listed in each case.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.after.size()), lines.end()), c.after);
    EXPECT_EQ(call.record.sock, -1);
  }
}

TEST_F(Smtp, EndOfDataRefusedIs9WithTheServersLineAndNoQuit) {
  // The refusal comes after the whole text was taken, in place of the usual "250" answer.
  mailtest::Server server(accepting({mailtest::send("554 5.7.1 message refused as spam\r\n")}));
  use(server);
  MailCall call("pc7+bob@example.test", "text");
  EXPECT_EQ(mail_message(nullptr, &call.record), 1);
  EXPECT_EQ(place_fake::status(), "Email Server did not recognize end-of-mail.\n554 5.7.1 message refused as spam");
  ASSERT_TRUE(server.finished());
  // The mail text goes to data() and not to lines(), so DATA is the last command. The server goes
  // on reading until the client hangs up and would record a QUIT that came late.
  EXPECT_EQ(server.lines().back(), "DATA\r\n") << "nothing more after a refused end of data";
  EXPECT_FALSE(ui_fake::saw("place_end"));
}

// The "250" after the text is what makes the mail sent. A connection dropped before QUIT, or a bad
// answer to it, must not turn into a failure, or the user would send the same mail twice.
TEST_F(Smtp, AMailAcceptedIsSentEvenWhenQuitGetsNoAnswer) {
  for (auto ending :
       {std::vector<Step>{mailtest::send("250 ok queued\r\n"), mailtest::close()},
        std::vector<Step>{mailtest::send("250 ok queued\r\n"), mailtest::line(), mailtest::send("500 what?\r\n")}}) {
    ui_fake::reset();
    mailtest::Server server(accepting(ending));
    use(server);
    MailCall call("pc7+bob@example.test", "text");
    EXPECT_EQ(mail_message(nullptr, &call.record), 0);
    EXPECT_TRUE(ui_fake::saw("place_end"));
    EXPECT_EQ(ui_fake::events_of("alert_box").at(0).caption, "Message MAILED OK");
  }
}

TEST_F(Smtp, AStalledServerIsGivenUpWithAClearStatusAndAClosedConnection) {
  ServerTimeout = 1;
  // EHLO is read but not answered, so the stall falls on the first wait after the greeting.
  mailtest::Server server({mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::pause_ms(2000)});
  use(server);
  MailCall call("pc7+bob@example.test", "text");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), 1);
  EXPECT_LT(loopback::elapsed_ms(start), 3500);
  // The first line names the step that failed and the rest the reason, here with the timeout in
  // seconds.
  EXPECT_EQ(place_fake::status(),
            "Email Server did not recognize local machine.\nThe Email Server sent no answer\nwithin 1 seconds.");
  EXPECT_EQ(call.record.sock, -1);
  // Just EHLO. Falling back to HELO is for a refused EHLO, and a server that is silent would only
  // make each further command cost another wait.
  EXPECT_EQ(server.lines().size(), 1u) << "no HELO, RSET or QUIT after the stall";
}

// The addresses go into both SMTP commands and header lines. A line break in one would start a
// line of its own there, and a comma would name a second recipient. Such a text is refused as a
// whole, not shortened or repaired.
TEST_F(Smtp, NothingIsSentForAddressesThatCouldAddAHeaderOrARecipient) {
  struct {
    const char* target;
    const char* sender;
    const char* status_part;
  } cases[] = {
      {"pc7", SENDER, "missing mail address"},
      {"pc7+", SENDER, "missing mail address"},
      {"pc7+bob@example.test\r\nBcc: eve@example.test", SENDER, "line break"},
      {"pc7+bob@example.test", "ann@example.test\nBcc: eve@example.test", "line break"},
      {"pc7+bob@example.test, eve@example.test", SENDER, "not one mail address"},
      {"pc7+<bob@example.test>,<eve@example.test>", SENDER, "not one mail address"},
      {"pc7+bob@example.test>\r\nRCPT TO:<eve@example.test", SENDER, "line break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ui_fake::reset();
    mailtest::Server server({});
    use(server);
    snprintf(EmailAddr, sizeof EmailAddr, "%s", c.sender);
    MailCall call(c.target, "text");
    // -1 means that it ended before any connection was made; a refusal by the server gives 1.
    EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), -1);
    EXPECT_NE(place_fake::status().find(c.status_part), std::string::npos) << place_fake::status();
    EXPECT_EQ(call.record.sock, -1);
    EXPECT_FALSE(server.connected());
  }
  // The subject passed in gets the same check. The last row above has put the good sender back, so
  // the subject is the only thing wrong here.
  MailCall call("pc7+bob@example.test", "text");
  EXPECT_EQ(smtp_send(nullptr, &call.record, "Hi\r\nBcc: eve@example.test", nullptr), -1);
}

TEST_F(Smtp, AnAccentedDisplayNameGoesAsEncodedWordsAndTheAnnouncementKeepsItsForm) {
  // The accented letters are single bytes of windows-1252, F6 and FC, the form in which the
  // settings hold them.
  const char* const joerg = "\"J\xf6rg M\xfcller\"<joerg@example.test>";
  snprintf(EmailAddr, sizeof EmailAddr, "%s", joerg);
  mailtest::Server server(accepting());
  use(server);
  MailCall call("pc7+\"Bj\xf6rn\" <bob@example.test>", "hi");
  EXPECT_EQ(mail_announcement(nullptr, &call.record), 0);
  ASSERT_TRUE(server.finished());
  const std::string data = server.data();
  // The encoded name loses its quotes and has "_" for the blank, while the address stays readable.
  // Only the name may be encoded: a mail program could not answer to an encoded address.
  EXPECT_EQ(header_of(data, "From"), "=?windows-1252?Q?J=F6rg_M=FCller?= <joerg@example.test>");
  EXPECT_EQ(header_of(data, "Reply-To"), "=?windows-1252?Q?J=F6rg_M=FCller?= <joerg@example.test>");
  EXPECT_EQ(header_of(data, "To"), "=?windows-1252?Q?Bj=F6rn?= <bob@example.test>");
  // Older copies read the X-Vesk value as it always was.
  EXPECT_NE(header_of(data, "X-Vesk").find(std::string("+") + joerg), std::string::npos) << header_of(data, "X-Vesk");
  EXPECT_EQ(server.lines().at(1), "MAIL FROM:<joerg@example.test>\r\n");
}

TEST_F(Smtp, NoSenderAddressIsRefusedBeforeConnecting) {
  // Nothing at all, a name without an address, empty brackets, and a text without an @.
  for (const char* sender : {"", "\"Ann Example\"", "\"Ann\"<>", "ann at example"}) {
    SCOPED_TRACE(sender);
    ui_fake::reset();
    mailtest::Server server({});
    use(server);
    snprintf(EmailAddr, sizeof EmailAddr, "%s", sender);
    MailCall call("pc7+bob@example.test", "text");
    // mail_message() reports this as 1, as it does a refusal by the server, so the status has to
    // tell the user what to enter.
    EXPECT_EQ(mail_message(nullptr, &call.record), 1);
    EXPECT_EQ(place_fake::status(),
              "Mail not sent:\nyour email address is missing.\nPlease enter it on Setup's Email page.");
    EXPECT_FALSE(server.connected());
  }
}

TEST_F(Smtp, EightBitTextAndLongLinesArriveWholeAsQuotedPrintable) {
  // Longer than the 1000 characters SMTP allows for a line, so it can only arrive whole if it is
  // broken up on the way and joined again.
  const std::string long_line(2500, 'x');
  // The text holds one of each hard case: accented letters, a line starting with a dot, a line of
  // just a dot, the long line, and blanks at a line's end. The literal is split after \xdf because
  // the "e" behind it would be read as another hex digit.
  const std::string text =
      "Gr\xfc\xdf"
      "e aus K\xf6ln, caf\xe9\r\n.hidden\r\n.\r\n" +
      long_line + "\r\nend  \r\n";
  mailtest::Server server(accepting());
  use(server);
  MailCall call("pc7+bob@example.test", text);
  EXPECT_EQ(mail_message(nullptr, &call.record), 0);
  ASSERT_TRUE(server.finished());
  const std::string data = server.data();
  EXPECT_EQ(header_of(data, "MIME-Version"), "1.0");
  EXPECT_EQ(header_of(data, "Content-Type"), "text/plain; charset=windows-1252");
  EXPECT_EQ(header_of(data, "Content-Transfer-Encoding"), "quoted-printable");
  // The comma is encoded as =2C too, and blanks become "_". The subject is only the first line of
  // the text.
  EXPECT_EQ(header_of(data, "Subject"), "=?windows-1252?Q?Gr=FC=DFe_aus_K=F6ln=2C_caf=E9?=");
  const std::string wire = body_of(data);
  for (size_t at = 0; at < wire.size();) {
    const size_t end = wire.find("\r\n", at);
    // Quoted-printable allows 76 characters, and dot-stuffing can add one more at the front.
    EXPECT_LE(end - at, 77u) << "a wire line longer than quoted-printable allows";
    for (size_t i = at; i < end; ++i) EXPECT_LT(static_cast<unsigned char>(wire[i]), 0x80);
    at = end + 2;
  }
  // ".hidden" must go out with a second dot. For the line with a single dot this matters most,
  // since it would otherwise end the mail in the middle.
  EXPECT_NE(wire.find("\r\n..hidden\r\n"), std::string::npos) << "dot-stuffing stays";
  // The dots were added last, so they are taken off first. The comparison covers every byte,
  // including the blanks after "end" that a mail server might strip if they were not encoded.
  EXPECT_EQ(qp_decoded(unstuffed(wire)), text);
}

TEST_F(Smtp, EmptyTextGivesAnEmptySubjectAndOneEmptyLine) {
  mailtest::Server server(accepting());
  use(server);
  MailCall call("pc7+bob@example.test", "");
  EXPECT_EQ(mail_message(nullptr, &call.record), 0);
  ASSERT_TRUE(server.finished());
  // Looks at the raw text, because header_of() gives "" for a missing subject as well.
  EXPECT_NE(server.data().find("\r\nSubject: \r\n"), std::string::npos);
  EXPECT_EQ(body_of(server.data()), "\r\n");
}

TEST_F(Smtp, TheAnnouncementCarriesTheAddressThePortAndTheSender) {
  mailtest::Server server(accepting());
  use(server);
  const uint16_t saved = listen_port;
  // A port other than the default, so that the announcement has to name it. The old value is put
  // back right after the send, before any check can end the test.
  listen_port = 5000;
  MailCall call("pc7+bob@example.test", "");
  EXPECT_EQ(mail_announcement(nullptr, &call.record), 0);
  listen_port = saved;
  ASSERT_TRUE(server.finished());
  const std::string data = server.data();
  EXPECT_EQ(header_of(data, "Subject"), "Vesk Address Announcement");
  const std::string vesk = header_of(data, "X-Vesk");
  // The address in front of the port depends on the machine, so the search starts at the colon.
  EXPECT_NE(vesk.find(":5000+" + std::string(SENDER)), std::string::npos) << vesk;
  // The caption differs from that of a message, so the user can tell which of the two was sent.
  EXPECT_EQ(ui_fake::events_of("alert_box").at(0).caption, "Address MAILED OK");
}

TEST_F(Smtp, TheDebugSwitchTracesTheDialogueToTheLogWindow) {
  // The log window is shared by the whole program, so lines from earlier tests must go first.
  log_view_clear();
  mail_debug = true;
  mailtest::Server server(accepting());
  use(server);
  MailCall call("pc7+bob@example.test", "text");
  EXPECT_EQ(mail_message(nullptr, &call.record), 0);
  mail_debug = false;
  const std::vector<std::string> shown = log_view_lines();
  // Compares whole lines, so a trace with its line break left on, or with anything added, would
  // not be found.
  auto has = [&](const std::string& line) { return std::find(shown.begin(), shown.end(), line) != shown.end(); };
  EXPECT_TRUE(has("SMTP SEND: MAIL FROM:<ann@example.test>"));
  EXPECT_TRUE(has("SMTP RECV: 250 2.1.5 ok"));
  // The mail text is traced as well as the commands.
  EXPECT_TRUE(has("SMTP SEND: text"));
}

// The line is built as address, then ":port", then "+email", and the last two may be missing.
// 54637 is the port that is left out. The email is left out when it is empty, even if it is to be
// shown, so no lone "+" remains.
TEST(MailAnnouncementLine, PortOnlyWhenNotTheDefaultAndMailOnlyWhenShown) {
  uint32_t address = 0;
  ASSERT_TRUE(sock_parse_dotted("192.168.1.5", &address));
  struct {
    uint16_t port;
    const char* email;
    bool show;
    const char* want;
  } cases[] = {
      {54637, SENDER, true, "X-Vesk: 192.168.1.5+\"Ann Example\"<ann@example.test>"},
      {54637, SENDER, false, "X-Vesk: 192.168.1.5"},
      {54637, "", true, "X-Vesk: 192.168.1.5"},
      {5000, "ann@example.test", true, "X-Vesk: 192.168.1.5:5000+ann@example.test"},
      {5000, "", true, "X-Vesk: 192.168.1.5:5000"},
  };
  for (const auto& c : cases) {
    char line[400];
    // The result has no line break at its end; whoever puts it into a header has to add one.
    mail_announcement_line(address, c.port, c.email, c.show, line, sizeof line);
    EXPECT_STREQ(line, c.want);
  }
}

// Without a colon the port given by the caller applies, here 25. With a colon a full number from 1
// to 65535 must follow: "mail:" does not fall back to 25, and "mail:25x" is not read as 25. The
// last two rows differ by one character: the shorter host just fits, the longer one is refused
// rather than cut.
TEST(MailServerAddress, HostAndOptionalPort) {
  struct {
    const char* setting;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"mail", true, "mail", 25},
      {"mail.example.test:2525", true, "mail.example.test", 2525},
      {"127.0.0.1:587", true, "127.0.0.1", 587},
      {"mail:", false, "", 0},
      {"mail:0", false, "", 0},
      {"mail:70000", false, "", 0},
      {"mail:25x", false, "", 0},
      {":25", false, "", 0},
      {"", false, "", 0},
      {"a234567890123456789012345678901234567890123456789012345678901234", true,
       "a234567890123456789012345678901234567890123456789012345678901234", 25},
      {"a2345678901234567890123456789012345678901234567890123456789012345", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    char host[CALL_HOST_SIZE];
    uint16_t port = 0;
    EXPECT_EQ(net_server_address(c.setting, 25, host, sizeof host, &port), c.ok);
    // After a refusal host and port are not looked at, so the empty values in those rows mean
    // nothing.
    if (c.ok) {
      EXPECT_STREQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST_F(Smtp, CancelEndsTheDialogueAndKeepsItsOwnStatus) {
  mailtest::Server server({mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::pause_ms(3000)});
  use(server);
  MailCall call("pc7+bob@example.test", "text");
  // CANCEL as the dialog does it: a status, then the socket closed under the wait.
  ui_fake::on_pump([&] {
    // A recorded line means EHLO has arrived, so the cancel falls into the wait for its answer.
    // The socket check keeps the hook from closing again once the connection is gone.
    if (call.record.sock != -1 && !server.lines().empty()) {
      place_status(nullptr, "\nCancelled");
      net_close(&call.record.sock);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), 1);
  // Well under both the server's pause of 3 seconds and the timeout of 5, so it was the closed
  // socket that ended the wait.
  EXPECT_LT(loopback::elapsed_ms(start), 2500);
  // The closed socket also looks like a failed read, but no error text may replace the cancel
  // status.
  EXPECT_EQ(place_fake::status(), "\nCancelled");
  // The hook refers to this test's locals and would outlive them otherwise.
  ui_fake::on_pump(nullptr);
}

TEST_F(Smtp, TheSignatureGoesOnlyUnderAMailWhenAskedFor) {
  loopback::Scratch scratch;
  const std::string file = scratch.file("sig.txt");
  // Binary mode, so the line breaks reach the file exactly as written and the body can be compared
  // byte for byte.
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("--\r\nAnn\r\n", f);
  fclose(f);
  snprintf(SignFil, sizeof SignFil, "%s", file.c_str());
  // With 4 the signature goes under the mail; 2 and 1 together, without the 4, must leave it off
  // although a file is set.
  for (int opts : {4, 2 | 1}) {
    SCOPED_TRACE(opts);
    SignOpts = opts;
    mailtest::Server server(accepting());
    use(server);
    MailCall call("pc7+bob@example.test", "hi");
    EXPECT_EQ(mail_message(nullptr, &call.record), 0);
    ASSERT_TRUE(server.finished());
    // The text has no line break of its own. One is added before the signature, so that "--"
    // starts a new line.
    EXPECT_EQ(body_of(server.data()), opts == 4 ? "hi\r\n--\r\nAnn\r\n" : "hi\r\n");
    EXPECT_EQ(header_of(server.data(), "Subject"), "hi");
  }
}

// The mirror image of a silent server: here the client's sending gets stuck, not its reading, and
// the same timeout must apply.
TEST_F(Smtp, AServerThatStopsReadingIsGivenUpToo) {
  ServerTimeout = 1;
  std::vector<Step> script = accepting();
  // The step that would read the mail text is dropped along with the rest.
  script.resize(9);  // up to "354 go ahead", then nothing is read any more
  script.push_back(mailtest::pause_ms(4000));
  // A small receive buffer on the server's side fills up quickly, so the client can not push the
  // whole text out before it notices.
  mailtest::Server server(script, 2048);
  use(server);
  // Quoted-printable triples it: far more than the socket buffers take.
  MailCall call("pc7+bob@example.test", std::string(CALL_MESG_SIZE, '\xe9'));
  // Small send buffers too, as on a slow line (set while the greeting is awaited).
  ui_fake::on_pump([&] {
    int small = 4096;
    if (call.record.sock != -1) setsockopt(call.record.sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), 1);
  ui_fake::on_pump(nullptr);
  // Shorter than the server's pause of 4 seconds, so the client gave up without the connection
  // being closed on it.
  EXPECT_LT(loopback::elapsed_ms(start), 3500);
  EXPECT_EQ(place_fake::status(),
            "Failed while sending text to Email Server.\nThe Email Server took no more text\nwithin 1 seconds.");
  EXPECT_EQ(call.record.sock, -1);
}

TEST_F(Smtp, ARefusalStaysTheStatusWhenThePoliteEndingGetsNoAnswer) {
  // Much longer than the test may take: the wait for the answer to RSET must have a shorter limit
  // of its own.
  ServerTimeout = 60;
  // The recipient is refused, RSET is read, and then nothing more comes.
  mailtest::Server server({mailtest::send("220 hi\r\n"), mailtest::line(), mailtest::send("250 ok\r\n"),
                           mailtest::line(), mailtest::send("250 ok\r\n"), mailtest::line(),
                           mailtest::send("550 5.1.1 no such user\r\n"), mailtest::line(), mailtest::pause_ms(20000)});
  use(server);
  MailCall call("pc7+bob@example.test", "text");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(smtp_send(nullptr, &call.record, nullptr, nullptr), 1);
  EXPECT_LT(loopback::elapsed_ms(start), 8000) << "the RSET reply was awaited the whole ServerTimeout";
  // The reason the mail failed is the refusal. A stall during the polite ending must not put its
  // own text over it.
  EXPECT_EQ(place_fake::status(), "Email Server rejected mail To specified recipient.\n550 5.1.1 no such user");
}
