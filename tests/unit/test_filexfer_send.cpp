// The sending loop against a scripted receiver on loopback: the handshake,
// the list on the wire, serving requests, and every status it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "calls/net.h"
#include "core/settings.h"
#include "filexfer/send_job.h"
#include "platform/long_path.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"
#include "tests/unit/test_filexfer_views.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Runs the sending side in the test's own thread against a receiver scripted on a second thread,
// over a real loopback socket. A test gives Receiver its script; run() points the job at the
// receiver's port, builds the list, calls send_run and joins the thread, so what the script stored
// is read after the join. Results are judged by the bytes that arrived and by what the global
// views and ui_fake recorded, which SetUp clears first.
const char* const GREETING = "Veskd 0002 81bf bob\r\n";
// These lines have to match exactly: the status table sends this one and both acknowledgements
// with a part left out, and the sender gives up each time.
const std::string LIST_REQUEST = "Veskf: send list now (#,name).\r\n";
const std::string LIST_ACK = "Veskf: list received OK.\r\n";
const std::string FILE_ACK = "Veskf: file received OK.\r\n";

// A receiver that accepts one call and runs a script on it.
struct Receiver {
  loopback::Listening listening;
  std::thread thread;
  std::string call_line;
  std::string list;

  // The thread keeps `this` and starts in the constructor's body, when the members already exist.
  // The script is copied, but what it captured by reference must live until join().
  explicit Receiver(std::function<void(int32_t, Receiver&)> script) {
    thread = std::thread([this, script] {
      // The wait is bounded so that join() returns even if no call comes; a bare accept would
      // block for good.
      if (sock_wait_readable(listening.sock, 10000) <= 0) return;
      int32_t s = sock_accept(listening.sock, nullptr);
      if (s == -1) return;
      script(s, *this);
      sock_shutdown_close(s);
    });
  }
  ~Receiver() { join(); }
  // run() joins and the destructor joins again; std::thread throws when joined twice, hence the
  // check.
  void join() {
    if (thread.joinable()) thread.join();
  }
  // Greets, asks for the list, reads it up to its end line, acknowledges.
  void take_list(int32_t s, const char* greeting = GREETING) {
    loopback::send_text(s, greeting);
    call_line = loopback::read_line(s, 10);
    loopback::send_text(s, LIST_REQUEST);
    // The end line is not added to the list. An empty read stops the loop too, or a sender that
    // went silent would keep it turning.
    for (std::string line; (line = loopback::read_line(s, 10)) != ".\r\n" && !line.empty();) list += line;
    loopback::send_text(s, LIST_ACK);
  }
  // Requests a file and returns what came: `size` bytes and the end mark.
  static std::string fetch(int32_t s, int number, size_t size) {
    loopback::send_text(s, "Veskf: send file " + std::to_string(number) + " now.\r\n");
    std::string got;
    char piece[65536];
    // The 3 is the end mark, a dot with CR and LF: a file of 5 bytes is complete at 8. Surplus
    // bytes of the last read are kept, so an exact comparison shows them; a timeout or hang-up
    // returns what came so far.
    while (got.size() < size + 3 && sock_wait_readable(s, 5000) > 0) {
      int n = sock_recv(s, piece, sizeof piece);
      if (n <= 0) break;
      got.append(piece, static_cast<size_t>(n));
    }
    return got;
  }
};

class FilexferSend : public ::testing::Test {
 protected:
  loopback::Scratch scratch;
  SendJob job;
  std::string a, b;

  // The files make three entries: 1 is a.txt, 2 is big.bin and 3 is the empty one. The table test
  // calls this by hand as well.
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    views::reset();
    snprintf(login_name, sizeof login_name, "%s", "alice");
    a = scratch.file("a.txt");
    b = scratch.file("b dir");
    write_file(a, "alpha");
    std::filesystem::create_directories(b);
    write_file(b + "/big.bin", std::string(100000, 'q'));
    write_file(b + "/empty", "");
  }
  void TearDown() override { file_list_free(&job.files); }

  void run(Receiver& r) {
    call_record_init(&job.file_call);
    snprintf(job.file_call.host, CALL_HOST_SIZE, "127.0.0.1");
    job.file_call.port = r.listening.port;
    // Each path ends with a null and one more null ends the list. job.paths points into this local
    // string, so it is good only until run() returns.
    std::string paths = a + '\0' + b + '\0' + '\0';
    job.paths = paths.c_str();
    send_build_list(&job);
    job.available = static_cast<uint32_t>(job.files.entries.size());
    send_run(nullptr, &job);
    // Both ends are done after this, so the test may read the receiver's strings without a lock.
    r.join();
  }
  std::string last_status() const { return views::statuses.empty() ? "" : views::statuses.back(); }
};

TEST_F(FilexferSend, ListAndRequestedFilesGoOutExactlyAndCountAsSent) {
  std::string big, empty, twice;
  Receiver r([&](int32_t s, Receiver& me) {
    me.take_list(s);
    // The number announced is no limit: four requests follow and all are served.
    loopback::send_text(s, "Veskf: will take 2 files.\r\n");
    big = Receiver::fetch(s, 2, 100000);
    loopback::send_text(s, FILE_ACK);
    empty = Receiver::fetch(s, 3, 0);
    loopback::send_text(s, FILE_ACK);
    twice = Receiver::fetch(s, 1, 5);
    loopback::send_text(s, FILE_ACK);
    twice += "|" + Receiver::fetch(s, 1, 5);
    loopback::send_text(s, FILE_ACK);
  });
  run(r);
  EXPECT_EQ(r.call_line, "Veskc 0002 8020 alice\r\n");
  // The first line carries the number of entries, then come number, size and path. The folder has
  // no entry of its own, and its name shows that a path may hold a space.
  EXPECT_EQ(r.list, "0 0 3\r\n1 5 " + a + "\r\n2 100000 " + b + "/big.bin\r\n3 0 " + b + "/empty\r\n");
  EXPECT_EQ(big, std::string(100000, 'q') + ".\r\n");
  EXPECT_EQ(empty, ".\r\n") << "an empty file is the end mark alone";
  EXPECT_EQ(twice, "alpha.\r\n|alpha.\r\n") << "the same entry twice is sent twice";
  EXPECT_EQ(views::sent, 4u);
  // Three entries were offered and four files sent; a plain 3 - 4 in uint32_t would give
  // 4294967295.
  EXPECT_EQ(send_remaining(&job), 0u) << "an entry sent twice is remaining no longer, and never below none";
  EXPECT_EQ(last_status(), "bob disconnected");
  EXPECT_EQ(job.file_call.sock, -1);
}

TEST_F(FilexferSend, EveryEndOfTheCallHasItsStatus) {
  struct Case {
    const char* what;
    std::function<void(int32_t, Receiver&)> script;
    std::string status;
  } cases[] = {
      {"no files bit",
       [](int32_t s, Receiver&) {
         // The sender's call line carries 8020. This greeting has the 8000 bit but not the 20 bit,
         // while GREETING's 81bf has both.
         loopback::send_text(s, "Veskd 0002 8113 bob\r\n");
         // Waiting for a line keeps this end from hanging up first, so the status comes from the
         // sender's own decision.
         loopback::read_line(s, 2);
       },
       "denied"},
      {"first line not the list request",
       [](int32_t s, Receiver&) {
         loopback::send_text(s, GREETING);
         loopback::read_line(s, 10);
         loopback::send_text(s, "Veskf: send list now.\r\n");
         loopback::read_line(s, 2);
       },
       "bob disconnected"},
      {"no acknowledgement",
       [](int32_t s, Receiver&) {
         loopback::send_text(s, GREETING);
         loopback::read_line(s, 10);
         loopback::send_text(s, LIST_REQUEST);
         while (loopback::read_line(s, 10) != ".\r\n") {
         }
         loopback::send_text(s, "Veskf: list received.\r\n");
         loopback::read_line(s, 2);
       },
       "bob did not acknowledge"},
      {"something else than a request",
       [](int32_t s, Receiver& me) {
         me.take_list(s);
         loopback::send_text(s, "hello\r\n");
         loopback::read_line(s, 2);
       },
       "bob stopped talking"},
      {"entry 0",
       [](int32_t s, Receiver& me) {
         me.take_list(s);
         // Entries count from 1 to 3 here, so 0 and the 4 of the next case lie just outside either
         // end.
         loopback::send_text(s, "Veskf: send file 0 now.\r\n");
         loopback::read_line(s, 2);
       },
       "bob made a bad file request (0)"},
      {"entry beyond the list",
       [](int32_t s, Receiver& me) {
         me.take_list(s);
         loopback::send_text(s, "Veskf: send file 4 now.\r\n");
         loopback::read_line(s, 2);
       },
       "bob made a bad file request (4)"},
      {"file not accepted",
       [](int32_t s, Receiver& me) {
         me.take_list(s);
         Receiver::fetch(s, 1, 5);
         loopback::send_text(s, "Veskf: file received.\r\n");
         loopback::read_line(s, 2);
       },
       "The file was NOT accepted A."},
  };
  for (Case& c : cases) {
    // The framework has already run SetUp once, so the first pass frees a list that was never
    // built; later passes free the list of the case before.
    TearDown();
    SetUp();
    // job serves the whole table and SetUp does not touch it, so the count is cleared by hand.
    job.sent = 0;
    Receiver r(c.script);
    run(r);
    std::string want = c.status;
    if (want == "The file was NOT accepted A.") want = "The file was NOT accepted " + a + ".";
    EXPECT_EQ(last_status(), want) << c.what;
    EXPECT_EQ(job.file_call.sock, -1) << c.what;
  }
}

TEST_F(FilexferSend, FileThatShrankFailsAndOneThatGrewIsCutToItsListedSize) {
  std::string got;
  Receiver r([&](int32_t s, Receiver& me) {
    me.take_list(s);
    // The change falls after the list is acknowledged and before the request. The list promised 5
    // bytes, so of these 14 the first five go out, then the end mark.
    write_file(a, "alpha and more");  // grew after the list was built
    got = Receiver::fetch(s, 1, 5);
    loopback::send_text(s, FILE_ACK);
    // 100000 bytes were promised and 5 are left, so the sender cannot keep to the listed size and
    // ends with an error.
    write_file(b + "/big.bin", "short");  // shrank
    Receiver::fetch(s, 2, 100000);
  });
  run(r);
  EXPECT_EQ(got, "alpha.\r\n");
  EXPECT_EQ(last_status(), "ERROR reading " + b + "/big.bin");
}

TEST_F(FilexferSend, FileThatVanishedCannotBeOpened) {
  Receiver r([&](int32_t s, Receiver& me) {
    me.take_list(s);
    // The entry is already on the list, so the loss shows up when the file is opened for the
    // request.
    std::filesystem::remove(a);
    loopback::send_text(s, "Veskf: send file 1 now.\r\n");
    loopback::read_line(s, 2);
  });
  run(r);
  EXPECT_EQ(last_status(), "ERROR opening " + a);
}

TEST_F(FilexferSend, GreetingThatDoesNotScanEndsTheCallWithoutAWord) {
  Receiver r([](int32_t s, Receiver&) {
    loopback::send_text(s, "HTTP/1.0 200 OK\r\n");
    loopback::read_line(s, 2);
  });
  run(r);
  // The status from before the greeting is still the last one: nothing is reported, neither as a
  // status nor in a box.
  EXPECT_EQ(last_status(), "calling 127.0.0.1");
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}

TEST_F(FilexferSend, ShowUserOffSendsTheProgramsName) {
  // Set after SetUp has loaded the defaults, which would otherwise overwrite it.
  FileShowUser = 0;
  Receiver r([](int32_t s, Receiver& me) { me.take_list(s); });
  run(r);
  EXPECT_EQ(r.call_line, "Veskc 0002 8020 Vesk\r\n");
}

// Names the code page lacks travel as UTF-8 between resuming ends; an older
// receiver gets the code page's bytes, and what has no place there is left
// out and named in the report.
TEST_F(FilexferSend, PathsAreUtf8BetweenResumingEndsAndInTheCodePageForOlderOnes) {
  const std::string folder = scratch.file("names");
  std::filesystem::create_directories(folder + "/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0");  // "Папка"
  // The literal is split because a hex escape takes every hex digit that follows: the e of "e.txt"
  // would become part of \x9f.
  write_file(folder +
                 "/Gr\xc3\xbc\xc3\x9f"
                 "e.txt",
             "gruss");                                                                  // "Grüße.txt"
  write_file(folder + "/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0/\xd1\x84.txt", "ef");  // "Папка/ф.txt"
  // The two greetings differ in the bit 0400 alone; with it the list comes in UTF-8 and nothing is
  // left out.
  struct Case {
    const char* greeting;
    std::string list;
    bool reported;
  } cases[] = {
      {"Veskd 0002 81bf bob\r\n",
       "0 0 1\r\n1 5 " + folder +
           "/Gr\xfc\xdf"
           "e.txt\r\n",
       true},
      {"Veskd 0002 85bf bob\r\n", "", false},
  };
  for (Case& c : cases) {
    TearDown();
    SetUp();
    Receiver r([&](int32_t s, Receiver& me) { me.take_list(s, c.greeting); });
    call_record_init(&job.file_call);
    snprintf(job.file_call.host, CALL_HOST_SIZE, "127.0.0.1");
    job.file_call.port = r.listening.port;
    std::string paths = lp_from_code_page(folder.c_str()) + '\0' + '\0';
    job.paths = paths.c_str();
    send_build_list(&job);
    job.available = static_cast<uint32_t>(job.files.entries.size());
    send_run(nullptr, &job);
    r.join();
    if (c.reported) {
      EXPECT_EQ(r.list, c.list) << c.greeting;
      const auto shown = ui_fake::events_of("alert_box");
      ASSERT_EQ(shown.size(), 1u) << c.greeting;
      // One question mark stands for each character and not for each byte: the folder's five
      // letters take ten bytes in UTF-8.
      EXPECT_NE(shown[0].text.find("These files are not offered:\n" + folder + "/" + std::string(5, '?') + "/" +
                                   "?.txt (name not in this system's code page)"),
                std::string::npos)
          << shown[0].text;
    } else {
      // The space before the path and the line end behind it pin the whole name, and separate
      // searches leave the order of the two entries open.
      EXPECT_NE(r.list.find(" " + folder +
                            "/Gr\xc3\xbc\xc3\x9f"
                            "e.txt\r\n"),
                std::string::npos)
          << r.list;
      EXPECT_NE(r.list.find(" " + folder + "/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0/\xd1\x84.txt\r\n"),
                std::string::npos)
          << r.list;
      EXPECT_EQ(r.list.substr(0, 7), "0 0 2\r\n");
      EXPECT_EQ(ui_fake::count("alert_box"), 0u);
    }
  }
}

TEST(FilexferCodePage, ConversionsBothWays) {
  std::string out;
  // The bytes 80 and 85 are the euro sign and the ellipsis in Windows-1252, but control codes in
  // Latin-1, so they tell the two apart.
  EXPECT_EQ(lp_from_code_page("Gr\xfc\xdf"
                              "e \x80\x85"),
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x82\xac\xe2\x80\xa6");
  EXPECT_TRUE(
      lp_to_code_page("Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x82\xac",
                      &out));
  EXPECT_EQ(out,
            "Gr\xfc\xdf"
            "e \x80");
  EXPECT_FALSE(lp_to_code_page("\xd1\x84 a", &out)) << "Cyrillic has no place in a Western code page";
  // The output is filled even on failure, with a mark for what had no place; the report of names
  // not offered shows such marks.
  EXPECT_EQ(out, "? a");
  // C0 AF would decode to a slash, 2F, which has a one-byte form.
  EXPECT_FALSE(lp_to_code_page("\xc0\xaf", &out)) << "an overlong form is no UTF-8";
}

}  // namespace
