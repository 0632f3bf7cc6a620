// The providers' common update protocol against a Python stand-in over TLS:
// the request (path, query, Host, Authorization, User-Agent), every answer in
// plain words, the answers that stop automatic updates, and the check
// address that gives the public address.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "dyndns/dyndns_nic.h"
#include "dyndns/dyndns_nic_update.h"
#include "dyndns/dyndns_update.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/tls_peer.h"

namespace {

tlstest::Certs& certs() {
  static tlstest::Certs made;
  return made;
}

struct Provider {
  loopback::Scratch scratch;
  std::string record = scratch.file("requests.txt");
  tlstest::Server server;
  explicit Provider(const std::string& answer)
      : server({std::string(VESK_SOURCE_DIR) + "/tests/e2e/dyndns_standin.py", certs().file("good.pem"),
                certs().file("good.key"), record, answer}) {}
  std::string address() const { return "localhost:" + std::to_string(server.port()); }
  std::string requests() const {
    std::ifstream in(record);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

class DynDnsNic : public ::testing::Test {
 protected:
  CallRecord record;
  void SetUp() override {
    ASSERT_TRUE(certs().ok());
    ui_fake::reset();
    settings_defaults();
    dyndns_nic_forget();
    DynaProto = 1;
    DynaSecure = 1;
    DynaEnab = 2;
    snprintf(DynaHost, sizeof DynaHost, "%s", "me.example.net");
    snprintf(DynaUser, sizeof DynaUser, "%s", "user");
    snprintf(DynaPass, sizeof DynaPass, "%s", "s3cret-pw");
    ServerTimeout = 10;
    DynaAddr = 0;
    DynaStop = 0;
    call_record_init(&record);
    record.sock = -1;
  }
  int update(const Provider& p) {
    snprintf(DynaNic, sizeof DynaNic, "%s", p.address().c_str());
    return dyndns_update(nullptr, nullptr, 1, &record);
  }
  static std::vector<std::string> results() {
    std::vector<std::string> out;
    for (const ui_fake::Event& e : ui_fake::events_of("dyndns_list_entry"))
      if (e.value == 1) out.push_back(e.text);
    return out;
  }
};

TEST_F(DynDnsNic, TheRequestCarriesWhatTheProtocolAsks) {
  Provider p("good 203.0.113.7");
  EXPECT_EQ(update(p), 0);
  const std::string head = p.requests();
  EXPECT_EQ(head.compare(0, 46, "GET /nic/update?hostname=me.example.net HTTP/1"), 0) << head;
  EXPECT_NE(head.find("\r\nHost: localhost\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAuthorization: Basic dXNlcjpzM2NyZXQtcHc=\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: Vesk/1.42"), std::string::npos) << head;
  uint32_t reported = 0;
  ASSERT_TRUE(sock_parse_dotted("203.0.113.7", &reported));
  EXPECT_EQ(static_cast<uint32_t>(DynaAddr), reported) << "the address the provider reports is the one kept";
  for (const ui_fake::Event& e : ui_fake::events()) EXPECT_EQ(e.text.find("s3cret"), std::string::npos) << e.text;
}

TEST_F(DynDnsNic, TheCheckAddressGivesThePublicAddressAndItGoesAsMyip) {
  Provider p("nochg 203.0.113.9");
  snprintf(DynaCheck, sizeof DynaCheck, "https://%s/check", p.address().c_str());
  EXPECT_EQ(update(p), 0);
  EXPECT_NE(p.requests().find("GET /nic/update?hostname=me.example.net&myip=203.0.113.9 HTTP/1.0"), std::string::npos)
      << p.requests();
  // Unchanged: the automatic mode asks nobody to update.
  EXPECT_FALSE(dyndns_auto_due(nullptr, &record));
}

TEST_F(DynDnsNic, EveryAnswerInPlainWordsAndTheStopsStopTheAutomaticMode) {
  struct {
    const char* answer;
    int result;
    bool stops;
  } cases[] = {
      {"good 203.0.113.7", 0, false},
      {"nochg 203.0.113.7", 0, false},
      {"badauth", 1, true},
      {"notfqdn", 1, false},
      {"nohost", 1, true},
      {"numhost", 1, false},
      {"abuse", 1, true},
      {"badagent", 1, true},
      {"dnserr", 1, false},
      {"911", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ui_fake::reset();
    dyndns_nic_forget();
    DynaStop = 0;
    Provider p(c.answer);
    EXPECT_EQ(update(p), c.result);
    const std::vector<std::string> shown = results();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], std::string("HOST me.example.net: ") + c.answer);
    EXPECT_EQ(shown[2], dyndns_nic_words(dyndns_nic_answer(c.answer).code));
    EXPECT_EQ(DynaStop != 0, c.stops);
    if (c.stops) {
      EXPECT_EQ(shown.back(), "Automatic updates have stopped: change the DynDNS settings or press Activate/Update.");
      EXPECT_FALSE(dyndns_auto_due(nullptr, &record));
    }
  }
}

TEST(DynDnsNicText, AnswersAndAddresses) {
  uint32_t a = 0;
  EXPECT_TRUE(dyndns_find_address("<body>Current IP Address: 198.51.100.4</body>", &a));
  EXPECT_FALSE(dyndns_find_address("no address 1.2.3", &a));
  EXPECT_FALSE(dyndns_find_address("", &a));
  EXPECT_EQ(dyndns_nic_answer("good").code, NIC_GOOD);
  EXPECT_EQ(dyndns_nic_answer("good").address, 0u);
  EXPECT_EQ(dyndns_nic_answer("goodbye").code, NIC_UNKNOWN);
  EXPECT_EQ(dyndns_nic_answer("  nochg 10.0.0.1\r\n").code, NIC_NOCHG);
  char request[64];
  EXPECT_EQ(dyndns_nic_request(request, sizeof request, "me.example.net", "", "x", "token"), 0u);
}

}  // namespace
