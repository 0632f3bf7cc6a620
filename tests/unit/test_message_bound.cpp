// The messages file under pressure: a write the disk cannot take leaves no
// torn entry, the bound moves the oldest entries to the archive without
// losing or doubling one, and the count is right while messages arrive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "notes/message_pages.h"
#include "notes/message_store.h"
#include "notes/messages.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_net_loopback.h"

namespace {

// Runs the messages file through appends, archiving, counting and paging against a real file in a
// scratch directory, then compares the bytes on disk with the counters and the results returned.
// The fixture points the global MesgFil at that file and recounts before each test, so the
// counters start from an empty store. Path, bound and counters are process-wide, so these tests
// cannot run side by side in one process. Full disks are imitated by lowering the file size limit
// of the process.
struct MessageBound : ::testing::Test {
  loopback::Scratch scratch;
  std::string path;
  CallRecord record{};

  void SetUp() override {
    ui_fake::reset();
    settings_defaults();
    path = scratch.file("Vesk.vem");
    snprintf(MesgFil, sizeof MesgFil, "%s", path.c_str());
    snprintf(record.call, sizeof record.call, "joe@pc7");
    record.addr.address = 0x0100007f;
    count();  // the store empty, and nothing of an earlier test counted as new
  }
  // One test lowers this global bound; without the reset, later tests would archive entries they
  // expect to find in the store.
  void TearDown() override { MesgMax = 64; }

  // True means the entry was stored, and the tests hold it to that by reading the file back.
  bool store(const std::string& body) { return messages_append_entry(&record, "Message", body.c_str()); }
  static void count() { message_store_count_now(false); }
};

// The file may grow by `room` bytes more, as on a disk that is nearly full.
struct FullDisk {
  // The limit in force beforehand, put back by the destructor.
  rlimit before{};
  explicit FullDisk(long long size, long long room) {
    signal(SIGXFSZ, SIG_IGN);  // a short write, not the end of the process
    getrlimit(RLIMIT_FSIZE, &before);
    // Copying the old values keeps the hard limit as it was. Only the soft one is lowered, so it
    // can be raised again without privileges.
    rlimit full = before;
    // The limit is on a file's length, not on free space, so the present size has to be added. It
    // covers every file the process writes, which is why these objects live in short scopes.
    full.rlim_cur = static_cast<rlim_t>(size + room);
    setrlimit(RLIMIT_FSIZE, &full);
  }
  ~FullDisk() { setrlimit(RLIMIT_FSIZE, &before); }
};

}  // namespace

TEST_F(MessageBound, AFullDiskLeavesNoTornEntryAndTheNextOneIsWhole) {
  ASSERT_TRUE(store("first\r\n"));
  const std::string whole = loopback::Scratch::contents(path);
  // No room at all, room that ends inside the 34-character header marker, and room for more than
  // the marker but not for the 200-byte body.
  for (long long room : {0LL, 10LL, 70LL}) {
    FullDisk disk(static_cast<long long>(whole.size()), room);
    EXPECT_FALSE(store(std::string(200, 'x'))) << room;
  }
  EXPECT_EQ(loopback::Scratch::contents(path), whole) << "undone to where the entry began";
  ASSERT_TRUE(store("third\r\n"));
  const std::string after = loopback::Scratch::contents(path);
  // The first and the third: the three failed appends left no header behind.
  EXPECT_EQ(messages_count_headers(after.c_str()), 2);
  count();
  EXPECT_EQ(messages_received.load(), 2);
}

// Appends that arrive together are written together: on a disk with room
// for only some of them, each is whole in the file or absent, and its
// sender hears which.
TEST_F(MessageBound, AppendsAtOnceOnANearlyFullDiskAreEachWholeOrAbsent) {
  ASSERT_TRUE(store("first\r\n"));
  const std::string before = loopback::Scratch::contents(path);
  // Each entry takes more than 540 bytes with its header, so at most seven of the sixteen fit into
  // the 4000 bytes below.
  constexpr int WRITERS = 16;
  std::vector<std::string> bodies;
  // The semicolon ends the number, so the search for entry 1 cannot match entry 11.
  for (int k = 0; k < WRITERS; ++k) bodies.push_back("id=" + std::to_string(k) + ";" + std::string(500, 'x') + "\r\n");
  std::atomic<bool> stored[WRITERS];
  {
    FullDisk disk(static_cast<long long>(before.size()), 4000);
    std::vector<std::thread> writers;
    for (int k = 0; k < WRITERS; ++k) writers.emplace_back([&, k] { stored[k] = store(bodies[k]); });
    // All writers must finish inside this block, while the limit still holds.
    for (auto& w : writers) w.join();
  }
  const std::string text = loopback::Scratch::contents(path);
  ASSERT_EQ(text.compare(0, before.size(), before), 0) << "the older entry stays";
  int kept = 0;
  for (int k = 0; k < WRITERS; ++k) {
    // Fails both ways: for a sender told yes whose body is absent, and for one told no whose body
    // is in the file.
    EXPECT_EQ(text.find(bodies[k]) != std::string::npos, stored[k].load()) << "entry " << k;
    kept += stored[k] ? 1 : 0;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, WRITERS) << "the disk had room for only some";
  // After the older entry: whole entries only, each a header and a stored body.
  int entries = 0;
  // Walks the new part entry by entry: over the header line, then over a body and its closing line
  // end. Any stray byte in between makes the next comparison fail.
  for (size_t at = before.size(); at < text.size(); ++entries) {
    ASSERT_EQ(text.compare(at, 34, "|- Message        ---------------|"), 0) << text.substr(at, 80);
    const size_t line_end = text.find("\r\n", at);
    ASSERT_NE(line_end, std::string::npos);
    at = line_end + 2;
    int body = -1;  // stored with the line end that closes every entry
    // The threads may be written in any order, so the body is looked up among those reported as
    // stored.
    for (int k = 0; k < WRITERS && body < 0; ++k)
      if (stored[k] && text.compare(at, bodies[k].size() + 2, bodies[k] + "\r\n") == 0) body = k;
    ASSERT_GE(body, 0) << "a torn or unknown entry: " << text.substr(at, 80);
    at += bodies[static_cast<size_t>(body)].size() + 2;
  }
  EXPECT_EQ(entries, kept);
  count();
  EXPECT_EQ(messages_received.load(), kept + 1);
}

TEST_F(MessageBound, AnEntryAfterAnUnfinishedLineStartsOnALineOfItsOwn) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("torn by an older copy", f);
  fclose(f);
  ASSERT_TRUE(store("hello\r\n"));
  const std::string text = loopback::Scratch::contents(path);
  // The store adds the missing line end itself. Without it the header would stand in mid-line and
  // would not begin a line of its own.
  EXPECT_EQ(text.find("torn by an older copy\r\n|- Message        ---------------| "), 0u) << text;
  EXPECT_EQ(messages_count_headers(text.c_str()), 1);
}

TEST_F(MessageBound, PastItsBoundTheOldestEntriesMoveToTheArchiveAndNoneIsLost) {
  MesgMax = 1;
  std::vector<std::string> bodies;
  // Ninety entries of just over 30,000 bytes come to about 2.7 million bytes, enough to overrun
  // the lowered bound.
  for (int i = 0; i < 90; ++i) {
    bodies.push_back("message " + std::to_string(i) + "\r\n" + std::string(30000, 'a' + i % 26) + "\r\n");
    ASSERT_TRUE(store(bodies.back())) << i;
  }
  const std::string archive = message_store_archive_name();
  ASSERT_FALSE(archive.empty());
  EXPECT_NE(archive.find(scratch.file("Vesk-")), std::string::npos) << archive;
  const std::string kept = loopback::Scratch::contents(path);
  const std::string old = loopback::Scratch::contents(archive);
  EXPECT_LE(static_cast<long long>(kept.size()), message_store_bound());
  EXPECT_EQ(kept.rfind("|- Message", 0), 0u) << "the store begins with an entry";
  // The archive holds the older entries, so it goes first to give the order of arrival.
  const std::string all = old + kept;
  EXPECT_EQ(messages_count_headers(all.c_str()), 90);
  size_t at = 0;
  for (const std::string& body : bodies) {
    // Searching from the end of the previous body proves the order, and the second search proves
    // there is no later copy. The line end after the number keeps message 1 apart from message 10.
    size_t found = all.find(body, at);
    ASSERT_NE(found, std::string::npos) << "in order, once: " << body.substr(0, 12);
    at = found + body.size();
    EXPECT_EQ(all.find(body, at), std::string::npos) << "stored once: " << body.substr(0, 12);
  }
  EXPECT_EQ(messages_received.load(), 90) << "archiving keeps the counters";
}

TEST_F(MessageBound, TheCountIsRightWhileMessagesArrive) {
  // A large store gives the count something to read while the 300 new messages arrive. Each of
  // those must be counted once, whether the scan or its own append accounts for it.
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(store("old " + std::to_string(i)));
  std::atomic<bool> go{false};
  std::thread sender([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; ++i) store("new " + std::to_string(i));
  });
  go = true;
  message_store_count_start(true);
  // The sender ends first and the count is awaited after it, so both have finished before the
  // totals are read.
  sender.join();
  ASSERT_TRUE(loopback::wait_until([] { return !message_store_counting(); }));
  EXPECT_EQ(messages_received.load(), 2300);
  const std::string text = loopback::Scratch::contents(path);
  EXPECT_EQ(messages_count_headers(text.c_str()), 2300);
  EXPECT_EQ(messages_received.load() - messages_seen.load(), 2300) << "all arrived during this run: unread";
}

TEST_F(MessageBound, PagesBeginAtAnEntryAndMeetWithoutAGap) {
  // Over 120,000 bytes in all, so at least eight pages of 16 KiB are needed.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(store("body " + std::to_string(i) + "\r\n" + std::string(3000, 'b')));
  MessagePage newest;
  ASSERT_TRUE(message_page_newest(16 * 1024, &newest));
  EXPECT_EQ(newest.text.rfind("|- Message", 0), 0u);
  EXPECT_LE(newest.text.size(), 16u * 1024);
  std::string joined = newest.text;
  long long from = newest.offset;
  MessagePage older;
  // The offset where one page begins is passed on as the end of the next older one. The loop stops
  // when nothing older is left, which has to be at offset 0.
  while (message_page_older(from, 16 * 1024, &older)) {
    EXPECT_EQ(older.text.rfind("|- Message", 0), 0u);
    joined = older.text + joined;
    from = older.offset;
  }
  EXPECT_EQ(from, 0);
  // Equality with the whole file rules out gaps and overlaps alike.
  EXPECT_EQ(joined, loopback::Scratch::contents(path));
}

TEST(MessageArchivePath, DatedBesideTheStore) {
  EXPECT_EQ(message_archive_path("C:\\TMP\\Vesk.vem", 2024, 5, 1), "C:\\TMP\\Vesk-2024-05-01.vem");
  // The dot in the directory name is no extension, so the date goes at the very end. Month and day
  // are padded to two digits, as in 05-01 above.
  EXPECT_EQ(message_archive_path("/a.b/messages", 1999, 12, 31), "/a.b/messages-1999-12-31");
}
