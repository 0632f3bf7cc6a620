// File calls between copies that both name CF_RESUME, each side against a
// scripted peer on loopback: a broken transfer kept as a partial file and
// continued from its length, the digest checked before the target is
// replaced, a changed file started over, an older peer given today's lines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "core/settings.h"
#include "filexfer/receive_state.h"
#include "filexfer/send_job.h"
#include "filexfer/xfer_resume.h"
#include "platform/sha256.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"
#include "tests/unit/test_filexfer_views.h"
#include "tests/unit/test_net_loopback.h"

namespace {

namespace fs = std::filesystem;

const uint64_t MODIFIED = 1700000000;
// Below the receiving folder this path becomes "alpha/C_/docs/sub/data.bin": the caller's name
// comes first, the drive colon turns into an underscore and the backslashes into slashes.
const char* const PATH = "C:\\docs\\sub\\data.bin";

// Gives the complete line with its "\r\n", ready to send. The check is an EXPECT because gtest's
// ASSERT macros return without a value and cannot be used in a function that returns a string.
std::string digest_line(const std::string& content) {
  uint8_t sum[SHA256_BYTES];
  EXPECT_TRUE(sha256_digest(content.data(), content.size(), sum));
  char line[XFER_DIGEST_LINE_MAX + 1];
  xfer_format_digest(line, sizeof line, sum);
  return line;
}

// The text is put together by hand and not with the product's formatter, so a mistake shared by
// its writer and reader cannot hide here.
std::string entry_line(int n, uint64_t size, uint64_t modified, const char* path) {
  return std::to_string(n) + " " + std::to_string(size) + " " + std::to_string(modified) + " " + path + "\r\n";
}

std::string partial_name(const char* path, uint64_t size, uint64_t modified) {
  char name[XFER_PARTIAL_NAME_SIZE];
  EXPECT_TRUE(xfer_partial_name(path, size, modified, name));
  return name;
}

// How the scripted sender answers "send file <n> from <offset> now.": the
// bytes from the offset, then what follows them.
struct Answer {
  std::string content;             // the whole file
  // Counted from the start of the file, not from the requested offset. With an offset of 0 and a
  // cut of 120000, 120000 bytes go out; the cut must not lie below the offset, or the length
  // subtraction wraps around.
  size_t cut = std::string::npos;  // hang up after this many bytes of the file
  // Since empty selects the right ending, a case that wants no digest line has to give ".\r\n"
  // itself.
  std::string tail;                // after the data; the right digest line and "." when empty
};

// The peer runs in its own thread, because the receiving code under test blocks in the test's
// thread. `heard` has no lock: the thread fills it, and the test may read it once finish() has
// joined the thread.
struct ResumingSender {
  loopback::Pair pair;
  std::thread thread;
  std::vector<std::string> heard;
  ResumingSender(std::string list, Answer answer) {
    // The list and the answer are captured by value because the constructor's parameters are gone
    // while the thread still runs. It also holds `this`, so the object must stay where it is until
    // the join.
    thread = std::thread([this, list, answer] {
      for (;;) {
        std::string line = loopback::read_line(pair.peer, 10);
        // An empty line means that nothing more is coming, and it is the normal way out once
        // finish() has closed the other end.
        if (line.empty()) return;
        heard.push_back(line);
        if (line == "Veskf: send list now (#,name).\r\n") loopback::send_text(pair.peer, list);
        uint32_t number = 0;
        uint64_t offset = 0;
        // Other lines, such as the list request, are noted in `heard` and need no further answer
        // here. The file number is parsed but not used, so whichever entry is asked for gets the
        // same content.
        if (!xfer_parse_request_from(line.c_str(), &number, &offset)) continue;
        const size_t end = answer.cut == std::string::npos ? answer.content.size() : answer.cut;
        loopback::send_text(pair.peer, answer.content.substr(offset, end - offset));
        if (answer.cut != std::string::npos) {
          shutdown(pair.peer, SHUT_RDWR);
          return;
        }
        // The digest is taken over the whole content even when sending began at an offset, as the
        // receiver checks the joined file and not just the new part.
        loopback::send_text(pair.peer, answer.tail.empty() ? digest_line(answer.content) + ".\r\n" : answer.tail);
      }
    });
  }
  // Closing comes before joining: the close ends the thread's wait for a line, whereas joining
  // first would wait for it. This has to run before the object is destroyed, because destroying a
  // std::thread that is still joinable terminates the program.
  void finish(int32_t* ours) {
    net_close(ours);
    if (thread.joinable()) thread.join();
  }
  bool heard_line(const std::string& line) const { return std::find(heard.begin(), heard.end(), line) != heard.end(); }
};

// The folder on disk outlives fresh_call(), while the call record, the state and its tree are
// replaced. A test can therefore make several offers in a row, and what the later ones know of the
// earlier ones comes from the files.
class ResumeReceive : public ::testing::Test {
 protected:
  loopback::Scratch scratch;
  CallRecord call;
  std::unique_ptr<ReceiveState> state;
  std::string folder, target_folder, target;
  std::string content;

  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    views::reset();
    folder = scratch.path + "/in/";
    target_folder = folder + "alpha/C_/docs/sub/";
    target = target_folder + "data.bin";
    fs::create_directories(folder);
    content.clear();
    // The letters run a, h, o, v, c and repeat after 26 bytes. The break at 120000 falls 10
    // letters into a repeat, so data sent again from the start would not fit there. Lower-case
    // letters also cannot form the ".\r\n" end mark.
    for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
    fresh_call();
  }
  // The loops that call TearDown() and then SetUp() free the same tree twice, here and in
  // fresh_call(). tree_free must therefore leave a tree that can be freed again.
  void TearDown() override { tree_free(&state->tree); }
  void fresh_call() {
    if (state) tree_free(&state->tree);
    state.reset(new ReceiveState);
    memset(&call, 0, sizeof call);
    call.sign = CALL_SIGN;
    // No greeting is exchanged over the loopback pair, so the options that two resuming copies
    // would agree on are set directly.
    call.opts = CF_FILES | CF_RESUME;
    state->call = &call;
    tree_init(&state->tree, "alpha");
  }
  std::string list_of(uint64_t size, uint64_t modified) const {
    return "0 0 1\r\n" + entry_line(1, size, modified, PATH) + ".\r\n";
  }
  // Lists, marks what is here, ticks everything and copies.
  void offer(ResumingSender& s) {
    call.sock = s.pair.ours;
    // The socket now belongs to the call record. Clearing it in the pair leaves one owner, so that
    // the descriptor is not closed a second time.
    s.pair.ours = -1;
    // A failed ASSERT returns from this helper alone; the test that called it goes on to its own
    // checks.
    ASSERT_EQ(receive_list(state.get()), 0);
    receive_mark_local(state.get(), folder.c_str());
    marks.clear();
    // The labels are collected before copying, so `marks` shows what the receiver found on disk
    // before it fetched anything. The lambda captures nothing, as it is passed as a plain
    // callback, and reaches the vector through the walk's argument.
    tree_walk(
        0, &state->tree, state->tree.root,
        [](ReceiveTree*, TreeItem* item, void* arg, TreeItem*) {
          if (item->label) static_cast<std::vector<std::string>*>(arg)->push_back(item->label);
        },
        &marks, nullptr);
    toggle_mark(state.get(), state->tree.root);
    receive_copy(state.get(), folder.c_str(), nullptr);
    s.finish(&call.sock);
  }
  std::vector<std::string> alerts() const {
    std::vector<std::string> out;
    for (auto& e : ui_fake::events_of("alert_box")) out.push_back(e.text);
    return out;
  }
  std::vector<std::string> files_here() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Partial files are listed as well, which lets a test prove that none is left.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> marks;
};

// Three offers of one file run against the same folder. The first breaks after 120000 of 300000
// bytes, the second asks for the remaining 180000, and the third finds the target complete and
// fetches nothing.
TEST_F(ResumeReceive, ABrokenTransferIsKeptAndTheNextOfferFetchesOnlyTheRestAndChecksIt) {
  const std::string partial = target_folder + partial_name(PATH, content.size(), MODIFIED);
  {
    ResumingSender s(list_of(content.size(), MODIFIED), Answer{content, 120000, ""});
    offer(s);
    EXPECT_TRUE(s.heard_line("Veskf: send file 1 from 0 now.\r\n"));
  }
  ASSERT_TRUE(fs::exists(partial)) << "the bytes that arrived stay in the partial file";
  EXPECT_EQ(read_file(partial), content.substr(0, 120000));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(marks, std::vector<std::string>{}) << "nothing here yet: no marks";

  fresh_call();
  ui_fake::reset();
  ResumingSender s(list_of(content.size(), MODIFIED), Answer{content, std::string::npos, ""});
  offer(s);
  // Both sizes are below one megabyte, 120000 and 300000 bytes, so the label shows them as 0 MB.
  EXPECT_EQ(marks, std::vector<std::string>{"data.bin: partly here (0 MB of 0 MB)"});
  EXPECT_TRUE(s.heard_line("Veskf: send file 1 from 120000 now.\r\n"));
  EXPECT_EQ(alerts(), std::vector<std::string>{});
  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(files_here(), std::vector<std::string>{"alpha/C_/docs/sub/data.bin"}) << "the partial file is gone";
  // The file clock may count from another epoch than the system clock. Adding the difference
  // between the two current times turns the file's time into seconds since 1970, the unit of the
  // list entry.
  EXPECT_EQ(static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(target).time_since_epoch() +
                                                                 (std::chrono::system_clock::now().time_since_epoch() -
                                                                  fs::file_time_type::clock::now().time_since_epoch()))
                    .count()),
            MODIFIED)
      << "the target takes the sender's time, so that the next offer finds it complete";
  EXPECT_EQ(views::guides.back(), "\nfinished copying: 1 file(s) checked, 0 complete here already");

  fresh_call();
  ResumingSender again(list_of(content.size(), MODIFIED), Answer{content, std::string::npos, ""});
  offer(again);
  EXPECT_EQ(marks, std::vector<std::string>{"data.bin: complete"});
  EXPECT_FALSE(again.heard_line("Veskf: send file 1 from 0 now.\r\n")) << "a complete file is not fetched again";
  EXPECT_EQ(views::guides.back(), "\nfinished copying: 0 file(s) checked, 1 complete here already");
}

// A resuming sender's paths are UTF-8 and arrive under their own names; a
// path that is no UTF-8 is left out, and the entries after it still arrive.
TEST_F(ResumeReceive, Utf8PathsArriveUnderTheirOwnNamesAndOnesThatAreNoUtf8AreLeftOut) {
  std::string letters;
  // Each letter takes two bytes, so the name is 240 bytes long and fits the usual limit of 255
  // bytes for a file name.
  for (int i = 0; i < 120; ++i) letters += "\xd0\xb6";                                  // "ж"
  const std::string good = "C:\\\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0\\" + letters;  // C:\Папка\жж…
  // The bytes ff and fe occur nowhere in valid UTF-8, so the first entry has to be left out
  // although its numbers are in order.
  const std::string list = "0 0 2\r\n" + entry_line(1, content.size(), MODIFIED, "C:\\bad\xff\xfe") +
                           entry_line(2, content.size(), MODIFIED, good.c_str()) + ".\r\n";
  ResumingSender s(list, Answer{content, std::string::npos, ""});
  offer(s);
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix.
  // The rest of the text is checked separately below.
  EXPECT_EQ(shown[0].rfind("1 file(s) of the list were left out:\nC:\\bad", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("(a name that is not UTF-8)"), std::string::npos) << shown[0];
  // The surviving entry is still requested as number 2: leaving out the first one must not
  // renumber the list, since the sender knows its files by these numbers.
  EXPECT_TRUE(s.heard_line("Veskf: send file 2 from 0 now.\r\n"));
  EXPECT_EQ(read_file(folder + "alpha/C_/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0/" + letters), content);
}

TEST_F(ResumeReceive, AFileChangedOnTheSenderSideStartsOver) {
  struct Case {
    const char* what;
    uint64_t size;
    uint64_t modified;
  } cases[] = {{"another time", 300000, MODIFIED + 1}, {"another size", 300001, MODIFIED}};
  for (const Case& c : cases) {
    // Each case needs an empty folder and a new call. The folder is removed between the two steps
    // because SetUp() creates it again, and it also rebuilds the content that the previous case
    // may have lengthened.
    TearDown();
    fs::remove_all(folder);
    SetUp();
    content.resize(c.size, 'z');
    fs::create_directories(target_folder);
    const std::string old_partial = target_folder + partial_name(PATH, 300000, MODIFIED);
    // These 1000 bytes are a true beginning of the new content too, so nothing but the name tells
    // that they belong to an older file. Had they been picked up, the request would say "from
    // 1000".
    write_file(old_partial, content.substr(0, 1000));
    ResumingSender s(list_of(c.size, c.modified), Answer{content, std::string::npos, ""});
    offer(s);
    EXPECT_TRUE(s.heard_line("Veskf: send file 1 from 0 now.\r\n")) << c.what;
    EXPECT_EQ(read_file(target), content) << c.what;
    EXPECT_EQ(marks, std::vector<std::string>{}) << c.what << ": the older self's partial file is no start";
  }
}

// The file data is correct in all four cases and just the ending differs. A well-formed digest of
// other content is reported as damage and counted in the closing line; an ending that is no digest
// line gets its own message and no damage count.
TEST_F(ResumeReceive, WhatTheDigestDoesNotProveNeverReplacesTheTarget) {
  const std::string checked_none = "\nfinished copying: 0 file(s) checked, 0 complete here already";
  struct Case {
    const char* what;
    std::string tail;
    std::string report;
    std::string guide;  // the closing line names the damage
  } cases[] = {
      {"a digest that does not match", digest_line("something else") + ".\r\n",
       "The file arrived damaged and was NOT copied: ", checked_none + ", 1 arrived damaged (NOT copied)"},
      {"a digest line too long", "Veskf: sha256 " + std::string(100, 'a') + "\r\n.\r\n",
       "The sender's digest line was not one", checked_none},
      {"upper-case hex", "Veskf: sha256 " + std::string(64, 'A') + "\r\n.\r\n", "The sender's digest line was not one",
       checked_none},
      {"no digest line", ".\r\n", "The sender's digest line was not one", checked_none},
  };
  for (const Case& c : cases) {
    TearDown();
    fs::remove_all(folder);
    SetUp();
    fs::create_directories(target_folder);
    write_file(target, "the old one");
    const std::string partial = target_folder + partial_name(PATH, content.size(), MODIFIED);
    // A start of 5000 bytes makes the transfer a continued one, so the digest has to cover bytes
    // from disk as well as from the socket. After the failure this file must be gone, or the next
    // offer would continue from it.
    write_file(partial, content.substr(0, 5000));
    ResumingSender s(list_of(content.size(), MODIFIED), Answer{content, std::string::npos, c.tail});
    offer(s);
    EXPECT_TRUE(s.heard_line("Veskf: send file 1 from 5000 now.\r\n")) << c.what;
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 2u) << c.what;
    EXPECT_EQ(shown[0].rfind(c.report, 0), 0u) << c.what << ": " << shown[0];
    EXPECT_EQ(read_file(target), "the old one") << c.what;
    EXPECT_EQ(views::guides.back(), c.guide) << c.what;
    EXPECT_EQ(files_here(), std::vector<std::string>{"alpha/C_/docs/sub/data.bin"})
        << c.what << ": the partial file is deleted";
    // The failure ends the call as well: the receiver has closed the socket and cleared it in the
    // record.
    EXPECT_EQ(call.sock, -1) << c.what;
  }
}

TEST_F(ResumeReceive, EntriesThatDoNotParseOrNamePartialFilesAreRefused) {
  struct Case {
    const char* line;
    ListTake want;
  } cases[] = {
      {"1 300000 1700000000 C:\\a", LIST_TAKEN},
      {"1 18446744073709551616 1 C:\\a", LIST_BAD},  // one past 64 bits
      {"1 -5 1 C:\\a", LIST_BAD},
      {"1 300000 C:\\a", LIST_BAD},  // today's entry is not enough here
      {"1 5 1 C:\\d\\.vesk-partial-0123456789abcdef0123456789abcdef", LIST_SET_ASIDE},
  };
  for (const Case& c : cases) {
    ReceiveState s;
    // Entries are handed over here without receive_list(), so the flag that selects the form with
    // a time is set by hand. The last case parses well but is set aside, because its name has the
    // form the receiver keeps for its own partial files.
    s.resume = true;
    tree_init(&s.tree, "alpha");
    EXPECT_EQ(list_take_entry(&s, c.line), c.want) << c.line;
    tree_free(&s.tree);
  }
}

// Three files separate the conditions: an old partial file goes, a new partial file stays, and an
// old ordinary file stays. The old one lies two folders down, so the sweep has to descend into the
// tree.
TEST_F(ResumeReceive, PartialFilesOlderThanTheAgeAreSweptAndNothingElse) {
  fs::create_directories(folder + "a/b");
  const std::string old_one = folder + "a/b/.vesk-partial-0123456789abcdef0123456789abcdef";
  const std::string new_one = folder + "a/.vesk-partial-00000000000000000000000000000000";
  const std::string plain = folder + "a/b/old.txt";
  for (const std::string& p : {old_one, new_one, plain}) write_file(p, "x");
  // Eight days are 691200 seconds against the 604800 of the limit, a whole day of margin, so the
  // time the test takes does not matter.
  const time_t eight_days_ago = time(nullptr) - 8 * 86400;
  for (const std::string& p : {old_one, plain}) {
    struct utimbuf t = {eight_days_ago, eight_days_ago};
    utime(p.c_str(), &t);
  }
  EXPECT_EQ(receive_sweep_partials(folder.c_str(), 7), 1);
  EXPECT_FALSE(fs::exists(old_one));
  EXPECT_TRUE(fs::exists(new_one));
  EXPECT_TRUE(fs::exists(plain));
}

// What comes until an end mark (the test files hold none), the connection
// closes, or ten seconds pass.
std::string up_to_end_mark(int32_t s) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The end of all the collected text is compared, not the latest piece, so a mark split between
  // two reads, "." and then "\r\n", is still found. The size check comes first because compare()
  // throws when the position lies beyond the string.
  while (std::chrono::steady_clock::now() < deadline &&
         (got.size() < 3 || got.compare(got.size() - 3, 3, ".\r\n") != 0)) {
    // Short waits bring the loop back to its deadline even when the peer stays silent.
    if (sock_wait_readable(s, 100) <= 0) continue;
    char piece[4096];
    const int n = sock_recv(s, piece, sizeof piece);
    if (n <= 0) break;
    got.append(piece, static_cast<size_t>(n));
  }
  return got;
}

// The sending side against a scripted receiver.
struct Receiver {
  loopback::Listening listening;
  std::thread thread;
  std::string call_line, list, got;
  // `cut`: after the first request, hang up once this many bytes came.
  Receiver(const char* greeting, std::vector<std::string> requests, size_t cut = 0) {
    thread = std::thread([this, greeting, requests, cut] {
      if (sock_wait_readable(listening.sock, 10000) <= 0) return;
      int32_t s = sock_accept(listening.sock, nullptr);
      if (s == -1) return;
      loopback::send_text(s, greeting);
      call_line = loopback::read_line(s, 10);
      loopback::send_text(s, "Veskf: send list now (#,name).\r\n");
      // The closing "." line ends the loop without being stored, which is why the expected lists
      // in the tests have none. An empty line stops it too, so a sender that hangs up cannot keep
      // the thread here.
      for (std::string line; (line = loopback::read_line(s, 10)) != ".\r\n" && !line.empty();) list += line;
      loopback::send_text(s, "Veskf: list received OK.\r\n");
      for (const std::string& r : requests) {
        loopback::send_text(s, r);
        if (cut > 0) {
          // A read can bring up to 65536 bytes, so `got` may end somewhat above the cut. The break
          // after this loop skips the acknowledgement and any further requests, and the sender
          // sees the connection close in mid-file.
          while (got.size() < cut && sock_wait_readable(s, 5000) > 0) {
            char piece[65536];
            const int n = sock_recv(s, piece, sizeof piece);
            if (n <= 0) break;
            got.append(piece, static_cast<size_t>(n));
          }
          break;
        }
        got += up_to_end_mark(s);
        loopback::send_text(s, "Veskf: file received OK.\r\n");
      }
      sock_shutdown_close(s);
    });
  }
  // Joining here covers a test that leaves early through a failed ASSERT, and keeps the strings
  // alive until the thread is done with them.
  ~Receiver() { join(); }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

class ResumeSend : public ::testing::Test {
 protected:
  loopback::Scratch scratch;
  SendJob job;
  std::string a, big;
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    views::reset();
    snprintf(login_name, sizeof login_name, "%s", "alice");
    a = scratch.file("a.txt");
    write_file(a, "alpha");
    struct utimbuf t = {1600000000, 1600000000};
    utime(a.c_str(), &t);
    big = scratch.file("big.img");
    write_file(big, "");
    // The size is 2^32, one more than a 32-bit number can hold, so this file can be offered in the
    // resuming form alone.
    fs::resize_file(big, 4294967296ull);  // sparse: no disk is used
    utime(big.c_str(), &t);
  }
  void TearDown() override { file_list_free(&job.files); }
  void run(Receiver& r) {
    call_record_init(&job.file_call);
    snprintf(job.file_call.host, CALL_HOST_SIZE, "127.0.0.1");
    job.file_call.port = r.listening.port;
    // The paths are joined into one block, with a zero byte after each and another one to end the
    // list. `job.paths` points into this local string, so it must be set anew before a list is
    // built after run() has returned.
    std::string paths = a + '\0' + big + '\0' + '\0';
    job.paths = paths.c_str();
    send_build_list(&job);
    job.available = static_cast<uint32_t>(job.files.entries.size());
    send_run(nullptr, &job);
    r.join();
  }
  std::string last_status() const { return views::statuses.empty() ? "" : views::statuses.back(); }
};

// The first request starts at offset 2 and gets "pha"; the second uses the older form without an
// offset and gets all of "alpha". Both end with the same digest line, so the digest depends on
// what both sides agreed and not on the form of the request.
TEST_F(ResumeSend, AResumingReceiverGetsSixtyFourBitEntriesTheRestFromItsOffsetAndTheWholeFilesDigest) {
  Receiver r("Veskd 0002 85bf bob\r\n", {"Veskf: send file 1 from 2 now.\r\n", "Veskf: send file 1 now.\r\n"});
  run(r);
  EXPECT_EQ(r.call_line, "Veskc 0002 8420 alice\r\n");
  EXPECT_EQ(r.list, "0 0 2\r\n1 5 1600000000 " + a + "\r\n2 4294967296 1600000000 " + big + "\r\n");
  const std::string digest = digest_line("alpha");
  EXPECT_EQ(r.got, "pha" + digest + ".\r\n" + "alpha" + digest + ".\r\n")
      << "the digest covers the part before the offset too";
  EXPECT_EQ(views::sent, 2u);
}

// A file of several MB is hashed beside the sending; a break keeps marks of
// its digest, and asked for again from an offset past one of them the
// sender goes on from that mark: the digest is still the whole file's.
TEST_F(ResumeSend, AFileAskedForAgainAfterABreakCarriesTheWholeFilesDigest) {
  const std::string mid = scratch.file("mid.bin");
  std::string content(6 * 1024 * 1024 + 5, '\0');
  // Neighbouring bytes differ by 1 or 2, so the content cannot hold the ".\r\n" on which the
  // scripted receiver stops reading.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
  write_file(mid, content);
  std::string paths = mid + '\0' + '\0';
  job.paths = paths.c_str();
  send_build_list(&job);
  job.available = static_cast<uint32_t>(job.files.entries.size());
  // This is byte 4198403, below the 5242880 bytes received before the break and on no round
  // boundary. The sender has to hash the stretch between a kept mark and this offset before it can
  // add what it sends.
  const size_t offset = 4 * 1024 * 1024 + 4096 + 3;
  {
    Receiver cut("Veskd 0002 85bf bob\r\n", {"Veskf: send file 1 from 0 now.\r\n"}, 5 * 1024 * 1024);
    call_record_init(&job.file_call);
    snprintf(job.file_call.host, CALL_HOST_SIZE, "127.0.0.1");
    job.file_call.port = cut.listening.port;
    send_run(nullptr, &job);
    cut.join();
  }
  EXPECT_EQ(job.digest_marks.entry, 1u) << "the broken file's marks are kept";
  Receiver again("Veskd 0002 85bf bob\r\n", {"Veskf: send file 1 from " + std::to_string(offset) + " now.\r\n"});
  // The call record is new but the job is the same, because the digest marks live in the job.
  // run() is not used here, as it would build the file list again between the two calls.
  call_record_init(&job.file_call);
  snprintf(job.file_call.host, CALL_HOST_SIZE, "127.0.0.1");
  job.file_call.port = again.listening.port;
  send_run(nullptr, &job);
  again.join();
  // Comparing inside EXPECT_TRUE keeps a failure from printing about two megabytes of binary data;
  // the size in the message has to do.
  EXPECT_TRUE(again.got == content.substr(offset) + digest_line(content) + ".\r\n")
      << "got " << again.got.size() << " bytes";
  EXPECT_EQ(job.digest_marks.entry, 0u) << "a file delivered needs no marks";
}

// This greeting differs from the resuming one in a single bit, 0x0400, and the answering call line
// lacks the same bit. Entries then carry no time, the data is followed directly by the end mark,
// and the large file is missing from the count in the header too.
TEST_F(ResumeSend, AReceiverOfTodayGetsTodaysExactLinesWithoutTheLargeFile) {
  Receiver r("Veskd 0002 81bf bob\r\n", {"Veskf: send file 1 now.\r\n"});
  run(r);
  EXPECT_EQ(r.call_line, "Veskc 0002 8020 alice\r\n");
  EXPECT_EQ(r.list, "0 0 1\r\n1 5 " + a + "\r\n");
  EXPECT_EQ(r.got, "alpha.\r\n");
  const auto shown = ui_fake::events_of("alert_box");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "These files are not offered:\n" + big + " (4 GiB or more)");
}

// The first request is well formed, so its refusal can name the offset and the file's size. The
// others fail to parse, one for overflow, one for its last character and one for the sign, and
// share the general message.
TEST_F(ResumeSend, RequestsBeyondTheFileOrNotQuiteTheFormAreRefused) {
  struct Case {
    std::string request;
    std::string status;
  } cases[] = {
      {"Veskf: send file 1 from 6 now.\r\n", "bob asked for A from byte 6, beyond its 5 bytes"},
      {"Veskf: send file 1 from 99999999999999999999 now.\r\n", "bob made a bad file request (1)"},
      {"Veskf: send file 1 from 2 now!\r\n", "bob made a bad file request (1)"},
      {"Veskf: send file 1 from -2 now.\r\n", "bob made a bad file request (1)"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Receiver r("Veskd 0002 85bf bob\r\n", {c.request});
    run(r);
    std::string want = c.status;
    // The letter A holds the place of the real path, which lies in the scratch folder. It is
    // searched for with its spaces, and `at + 1` steps over the first one so that the letter alone
    // is replaced.
    const size_t at = want.find(" A ");
    if (at != std::string::npos) want.replace(at + 1, 1, a);
    EXPECT_EQ(last_status(), want) << c.request;
    EXPECT_EQ(r.got, "") << c.request << ": nothing of the file goes out";
  }
}

}  // namespace
