// The receiving side against a scripted sender on loopback: reading lists
// that lie about their size, copying through temporary files, and every
// failure leaving the old file and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "calls/net.h"
#include "core/settings.h"
#include "filexfer/receive_state.h"
#include "filexfer/xfer_wire.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/test_files.h"
#include "tests/unit/test_filexfer_views.h"
#include "tests/unit/test_net_loopback.h"

namespace {

namespace fs = std::filesystem;
using Serve = std::function<void(int32_t peer, int number)>;

// The sender's end: answers the list request with `list`, then serves each
// file request with `serve`; records every line the receiver sent.
struct Sender {
  // The thread works on pair.peer; pair.ours is the receiver's end until list() moves it into the
  // call record.
  loopback::Pair pair;
  std::thread thread;
  std::vector<std::string> heard;   // read it after finish()
  std::atomic<int> heard_count{0};  // for a test that watches while it runs

  // The list and the serve function are copied into the thread because the arguments are gone once
  // the constructor returns. The object itself is captured by pointer, so it must stay in place
  // while the thread runs. An empty line from read_line is what ends the loop.
  Sender(std::string list, Serve serve) {
    thread = std::thread([this, list, serve] {
      for (;;) {
        std::string line = loopback::read_line(pair.peer, 10);
        if (line.empty()) return;
        heard.push_back(line);
        ++heard_count;
        if (line == "Veskf: send list now (#,name).\r\n") loopback::send_text(pair.peer, list);
        // The prefix is 17 characters long, so substr(17) starts at the number, and stoi stops at
        // the blank behind it: "9 now." gives 9.
        if (line.rfind("Veskf: send file ", 0) == 0) serve(pair.peer, std::stoi(line.substr(17)));
      }
    });
  }
  // Closing our end comes first, because it ends the thread's read; joining before that would wait
  // on a thread that is itself waiting. Only after the join can heard be read without a race. It
  // has to run before the Sender is destroyed, since destroying a std::thread that was not joined
  // ends the program.
  void finish(int32_t* ours) {
    net_close(ours);
    if (thread.joinable()) thread.join();
  }
};

// File numbers on the wire start at 1, so files[0] is stored under key 1.
std::map<int, std::string> contents_of(const std::vector<std::string>& files) {
  std::map<int, std::string> m;
  for (size_t i = 0; i < files.size(); ++i) m[static_cast<int>(i) + 1] = files[i];
  return m;
}

// The data goes out with no length in front, only the end mark behind it, so each text must be as
// long as the size its list line announces. at() throws for a number that was not prepared, so an
// unexpected request cannot pass as an empty file.
Serve serving(std::map<int, std::string> contents) {
  return [contents](int32_t peer, int n) { loopback::send_text(peer, contents.at(n) + ".\r\n"); };
}

// Drives receive_list and receive_copy directly on a call record whose socket is one end of the
// loopback pair. The order in a test is list(), which fills the tree and the size table, then
// copy(), then finish(), and only then a look at what the sender heard.
class FilexferReceive : public ::testing::Test {
 protected:
  loopback::Scratch scratch;
  CallRecord call;
  ReceiveState state;
  std::string folder;

  // Tests with a table of cases call TearDown and SetUp themselves between cases, so that the old
  // tree is freed before a new one is made. The loaded count and the size table are not reset
  // here; those tests rely on receive_list starting them afresh. The scratch directory also lives
  // on from case to case.
  void SetUp() override {
    settings_defaults();
    ui_fake::reset();
    views::reset();
    memset(&call, 0, sizeof call);
    call.sign = CALL_SIGN;
    folder = scratch.path + "/in/";
    fs::create_directories(folder);
    state.call = &call;
    tree_init(&state.tree, "alpha");
  }
  void TearDown() override { tree_free(&state.tree); }

  int list(Sender& s) {
    call.sock = s.pair.ours;
    s.pair.ours = -1;  // the record owns it now
    return receive_list(&state);
  }
  // Toggling the root of a fresh tree ticks every file in it. With a selected item only the part
  // of the tree below it is copied, although the ticks reach further.
  void copy(TreeItem* selected = nullptr) {
    if (state.tree.root) toggle_mark(&state, state.tree.root);
    receive_copy(&state, folder.c_str(), selected);
  }
  // Searches the whole scratch directory and not just the Copy To folder, so a file that landed
  // outside it would show up too. The result is sorted because directory iteration has no fixed
  // order.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(scratch.path))
      if (e.is_regular_file()) out.push_back(fs::relative(e.path(), scratch.path).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> alerts() const {
    std::vector<std::string> out;
    for (auto& e : ui_fake::events_of("alert_box")) out.push_back(e.text);
    return out;
  }
};

TEST_F(FilexferReceive, ListsThatLieAboutTheirLengthAreLoadedAsFarAsTheyGoAndReported) {
  struct Case {
    std::string list;
    uint32_t loaded;
    std::string report;
  } cases[] = {
      {"0 0 3\r\n1 5 C:\\a\r\n\r\n2 6 C:\\b\r\n.\r\n", 2, "LIST NOT OK\nexpected 3 items, received 2 items"},
      {"0 0 4294967295\r\n1 5 C:\\a\r\n2 6 C:\\b\r\n.\r\n", 2,
       "LIST NOT OK\nexpected 4294967295 items, received 2 items"},
      {"0 0 2147483648\r\n1 5 C:\\a\r\n.\r\n", 1, "LIST NOT OK\nexpected 2147483648 items, received 1 items"},
      {"0 0 2\r\n1 5 C:\\a\r\n3 6 C:\\c\r\n1 6 C:\\d\r\nnonsense\r\n2 7\r\n2 8 C:\\b\r\n.\r\n", 2,
       "LIST NOT OK\nexpected 2 items, received 2 items"},
      {"0 0 2\r\n1 5 C:\\a\r\n2 6 C:\\b\r\n3 7 C:\\c\r\n.\r\n", 3, "LIST NOT OK\nexpected 2 items, received 3 items"},
      {"0 0 2\r\n1 5 C:\\a\r\n2 6 C:\\b\r\n.\r\n", 2, ""},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Sender s(c.list, serving({}));
    EXPECT_EQ(list(s), 0) << c.list;
    EXPECT_EQ(state.loaded, c.loaded) << c.list;
    EXPECT_EQ(state.sizes.size(), c.loaded + 1u) << "the table grows with what arrived, not the count";
    EXPECT_EQ(call.sizs, state.sizes.data());
    EXPECT_EQ(alerts(), c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
    s.finish(&call.sock);
    ASSERT_GE(s.heard.size(), 2u);
    EXPECT_EQ(s.heard[1], "Veskf: list received OK.\r\n") << "acknowledged whatever was wrong";
  }
}

// A count of zero, a missing count, an entry in place of the count line and a negative count all
// end the call with one alert and a socket of -1.
TEST_F(FilexferReceive, CountLineThatIsNotOneEndsTheCall) {
  for (const char* text : {"0 0 0\r\n.\r\n", "0 0\r\n", "1 1 C:\\a\r\n.\r\n", "0 0 -1\r\n.\r\n"}) {
    TearDown();
    SetUp();
    Sender s(text, serving({}));
    EXPECT_NE(list(s), 0) << text;
    EXPECT_EQ(call.sock, -1);
    ASSERT_EQ(ui_fake::events_of("alert_box").size(), 1u);
    EXPECT_EQ(ui_fake::events_of("alert_box")[0].caption, "Protocol error");
    // The alert goes on with the text that was received, so only its fixed beginning is looked
    // for.
    EXPECT_NE(alerts()[0].find("The remote computer did not send a file count\nI received:\n"), std::string::npos);
    s.finish(&call.sock);
  }
}

TEST_F(FilexferReceive, SenderGoneWhileTheListIsReadClosesTheWindow) {
  Sender s("0 0 5\r\n1 5 C:\\a\r\n", serving({}));
  // Waits until the sender has heard the list request, so the receiver is past its own first step
  // when the line is cut. shutdown leaves the descriptor open for the sender thread, which is
  // still using it; closing it here could pull it away in the middle of a read.
  std::thread closer([&] {
    loopback::wait_until([&] { return s.heard_count.load() == 1; });
    shutdown(s.pair.peer, SHUT_RDWR);
  });
  EXPECT_NE(list(s), 0);
  closer.join();
  EXPECT_EQ(alerts(), std::vector<std::string>{"The other person has disconnected"});
  s.finish(&call.sock);
}

TEST_F(FilexferReceive, TickedFilesArriveWholeReplaceOldOnesAndLeaveTheTree) {
  // The length has to equal the 200000 in the list line below, as the receiver finds the end mark
  // by counting bytes.
  const std::string big(200000, 'b');
  Sender s(
      "0 0 4\r\n1 5 C:\\docs\\a.txt\r\n2 0 C:\\docs\\empty\r\n3 200000 C:\\docs\\deep\\big.bin\r\n"
      "4 4 \\\\srv\\share\\s.txt\r\n.\r\n",
      serving(contents_of({"aaaaa", "", big, "ssss"})));
  ASSERT_EQ(list(s), 0);
  // An older, shorter a.txt is put where the first file will be stored, to show that it is
  // replaced as a whole. The place follows from the tree: the root's name "alpha", then "C:"
  // stored as "C_", then the folders.
  fs::create_directories(folder + "alpha/C_/docs");
  write_file(folder + "alpha/C_/docs/a.txt", "old");
  copy();
  EXPECT_EQ(alerts(), std::vector<std::string>{});
  EXPECT_EQ(read_file(folder + "alpha/C_/docs/a.txt"), "aaaaa");
  EXPECT_EQ(read_file(folder + "alpha/C_/docs/deep/big.bin"), big);
  EXPECT_TRUE(fs::exists(folder + "alpha/C_/docs/empty"));
  EXPECT_EQ(fs::file_size(folder + "alpha/C_/docs/empty"), 0u);
  // A network path has no drive part, so its server and share names become the first folders below
  // "alpha".
  EXPECT_EQ(read_file(folder + "alpha/srv/share/s.txt"), "ssss");
  EXPECT_EQ(stored().size(), 4u) << "no temporary file stays";
  EXPECT_EQ(state.tree.root, nullptr) << "copied files and emptied folders leave the tree";
  EXPECT_EQ(views::selected_count, 0u);
  EXPECT_EQ(views::guides.back(), "\nfinished copying");
  s.finish(&call.sock);
  // heard[0] is the list request and heard[1] its acknowledgement, which makes the selection
  // notice the third line.
  EXPECT_EQ(s.heard[2], "Veskf: will take 4 files.\r\n");
  EXPECT_EQ(std::count(s.heard.begin(), s.heard.end(), "Veskf: file received OK.\r\n"), 4);
}

TEST_F(FilexferReceive, SubtreeGoesBelowCopyToUnderItsOwnNameAndTheNoticeCountsEveryTick) {
  Sender s("0 0 2\r\n1 3 C:\\docs\\sub\\x\r\n2 3 C:\\other\\y\r\n.\r\n", serving(contents_of({"xxx", "yyy"})));
  ASSERT_EQ(list(s), 0);
  // With 0 as its first argument tree_add_path only looks an item up and adds nothing.
  TreeItem* sub = tree_add_path(0, &state.tree, "C:\\docs\\sub", 0);
  ASSERT_NE(sub, nullptr);
  copy(sub);
  // The path starts at the selected item, so the file is stored as sub/x, without alpha, C_ or
  // docs in front.
  EXPECT_EQ(read_file(folder + "sub/x"), "xxx");
  EXPECT_EQ(stored(), std::vector<std::string>{"in/sub/x"});
  EXPECT_NE(tree_add_path(0, &state.tree, "C:\\other\\y", 0), nullptr) << "files outside the subtree stay";
  s.finish(&call.sock);
  // copy() ticked the root and with it both files; the notice gives that total although only x is
  // requested.
  EXPECT_EQ(s.heard[2], "Veskf: will take 2 files.\r\n");
}

// The receiver counts five data bytes and then expects the three bytes of the end mark.
// "12345X.\r\n" therefore leaves "X.\r" in that place and "12345..\n" leaves "..\n", and the alert
// begins with just those bytes.
TEST_F(FilexferReceive, BrokenTransfersKeepTheOldFileAndEndTheCall) {
  struct Case {
    const char* what;
    Serve serve;
    std::string report;
  } cases[] = {
      {"extra bytes after the data", [](int32_t p, int) { loopback::send_text(p, "12345X.\r\n"); }, "X.\r"},
      {"a wrong end mark", [](int32_t p, int) { loopback::send_text(p, "12345..\n"); }, "..\n"},
      {"closed mid-file",
       [](int32_t p, int) {
         loopback::send_text(p, "12");
         shutdown(p, SHUT_RDWR);
       },
       "Network error while receiving file\n"},
  };
  for (Case& c : cases) {
    TearDown();
    SetUp();
    Sender s("0 0 2\r\n1 5 C:\\k\\old.txt\r\n2 5 C:\\k\\next.txt\r\n.\r\n", c.serve);
    ASSERT_EQ(list(s), 0);
    fs::create_directories(folder + "alpha/C_/k");
    write_file(folder + "alpha/C_/k/old.txt", "the old one");
    copy();
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 2u) << c.what << ": the later ticked file is skipped without a word";
    EXPECT_EQ(shown[0].rfind(c.report, 0), 0u) << c.what << ": " << shown[0];
    EXPECT_EQ(shown[1], "The file was NOT copied");
    EXPECT_EQ(read_file(folder + "alpha/C_/k/old.txt"), "the old one") << c.what;
    // The old file alone is left: no temporary file and no next.txt.
    EXPECT_EQ(stored(), std::vector<std::string>{"in/alpha/C_/k/old.txt"}) << c.what;
    EXPECT_EQ(call.sock, -1) << c.what;
    // The failure is the last guide text but one, because one more is shown when copying ends.
    EXPECT_EQ(views::guides[views::guides.size() - 2].rfind("\nfile copy failed on\n", 0), 0u);
    s.finish(&call.sock);
  }
}

TEST_F(FilexferReceive, RefusedPathStillCountsAndTheEntriesAfterItArrive) {
  Sender s("0 0 3\r\n1 1 C:\\a\r\n2 1 \\\\..\\.\\\r\n3 1 C:\\b\r\n.\r\n", serving(contents_of({"a", "x", "b"})));
  ASSERT_EQ(list(s), 0);
  EXPECT_EQ(state.loaded, 3u);
  EXPECT_EQ(alerts(), std::vector<std::string>{"1 file(s) of the list were left out:\n\\\\..\\.\\ (names no file)"});
  ui_fake::reset();
  copy();
  EXPECT_EQ(read_file(folder + "alpha/C_/b"), "b");
  EXPECT_EQ(alerts(), std::vector<std::string>{});
  s.finish(&call.sock);
}

TEST_F(FilexferReceive, NamesDifferingOnlyInCaseOrTrailingDotsAreBothKept) {
  Sender s("0 0 4\r\n1 1 C:\\d\\File.txt\r\n2 1 C:\\d\\file.txt\r\n3 1 C:\\d\\a.\r\n4 1 C:\\d\\a\r\n.\r\n",
           serving(contents_of({"1", "2", "3", "4"})));
  ASSERT_EQ(list(s), 0);
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("file.txt as \"file (2).txt\""), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("a. as \"a (2)\""), std::string::npos) << shown[0];
  copy();
  EXPECT_EQ(read_file(folder + "alpha/C_/d/File.txt"), "1");
  EXPECT_EQ(read_file(folder + "alpha/C_/d/file (2).txt"), "2");
  EXPECT_EQ(read_file(folder + "alpha/C_/d/a"), "4");
  EXPECT_EQ(read_file(folder + "alpha/C_/d/a (2)"), "3");
  s.finish(&call.sock);
}

// An older sender's paths are in the code page: they are stored under their
// UTF-8 names, and names that differ only in the case of a letter beyond
// ASCII are kept apart as well.
TEST_F(FilexferReceive, CodePageNamesOfAnOlderSenderArriveUnderTheirOwnNamesAndStayApart) {
  Sender s(
      "0 0 3\r\n1 1 C:\\d\\Gr\xfc\xdf"
      "e.txt\r\n2 1 C:\\d\\\xc4rger\r\n3 1 C:\\d\\\xe4rger\r\n.\r\n",
      serving(contents_of({"1", "2", "3"})));
  ASSERT_EQ(list(s), 0);
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("\xe4rger as \"\xe4rger (2)\""), std::string::npos) << "reports show the code page's form";
  copy();
  EXPECT_EQ(read_file(folder + "alpha/C_/d/Gr\xc3\xbc\xc3\x9f"
                               "e.txt"),
            "1");
  EXPECT_EQ(read_file(folder + "alpha/C_/d/\xc3\x84rger"), "2");
  EXPECT_EQ(read_file(folder + "alpha/C_/d/\xc3\xa4rger (2)"), "3");
  s.finish(&call.sock);
}

TEST_F(FilexferReceive, CopyToBelowAPlainFileIsReportedInWordsAndThePassGoesOn) {
  Sender s("0 0 1\r\n1 3 C:\\a\r\n.\r\n", serving(contents_of({"aaa"})));
  ASSERT_EQ(list(s), 0);
  write_file(scratch.path + "/plain", "file");
  folder = scratch.path + "/plain/below/";
  copy();
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "FAILED creating directory\n" + scratch.path + "/plain\nNot a directory");
  EXPECT_EQ(stored(), std::vector<std::string>{"plain"});
  EXPECT_NE(call.sock, -1) << "a file refused here does not end the call";
  s.finish(&call.sock);
  EXPECT_EQ(s.heard.size(), 3u) << "no file was requested";
}

TEST_F(FilexferReceive, LongPathsArriveAndANameNoFileSystemHoldsIsRefusedForItsLength) {
  const std::string deep = "C:\\" + std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\far.txt";
  const std::string wide = "C:\\" + std::string(260, 'w') + "\\wide.txt";
  Sender s("0 0 3\r\n1 3 " + deep + "\r\n2 3 " + wide + "\r\n3 3 C:\\near.txt\r\n.\r\n",
           serving(contents_of({"far", "wid", "nea"})));
  ASSERT_EQ(list(s), 0);
  copy();
  EXPECT_EQ(read_file(folder + "alpha/C_/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/far.txt"), "far");
  EXPECT_EQ(read_file(folder + "alpha/C_/near.txt"), "nea");
  const auto shown = alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("1 file(s) were NOT copied: below\n", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("longer than any file system holds"), std::string::npos);
  EXPECT_NE(shown[0].find("wide.txt"), std::string::npos);
  EXPECT_NE(shown[0].find("\x85"), std::string::npos) << "the long name is cut in the middle";
  EXPECT_NE(tree_add_path(0, &state.tree, wide.c_str(), 0), nullptr) << "the refused file stays in the tree";
  s.finish(&call.sock);
}

TEST_F(FilexferReceive, EmptyCopyToIsReportedAndNothingIsRequested) {
  Sender s("0 0 1\r\n1 3 C:\\a\r\n.\r\n", serving(contents_of({"aaa"})));
  ASSERT_EQ(list(s), 0);
  folder = "";
  copy();
  EXPECT_EQ(alerts(), std::vector<std::string>{"The 'Copy To' field is empty.\n\nPlease set it before copying files."});
  s.finish(&call.sock);
  // Only the list request and its acknowledgement were sent: the empty folder is noticed before
  // the selection notice goes out.
  EXPECT_EQ(s.heard.size(), 2u);
}

}  // namespace

namespace {

TEST(FilexferListCaps, ListNeverHoldsMoreEntriesOrTextThanItsCaps) {
  ReceiveState state;
  tree_init(&state.tree, "alpha");
  state.sizes.assign(1, 0);
  char line[64];
  for (uint32_t n = 1; n <= LIST_MAX_ENTRIES; ++n) {
    snprintf(line, sizeof line, "%u 1 C:\\f%07u", n, n);
    ASSERT_TRUE(list_take_entry(&state, line)) << n;
  }
  snprintf(line, sizeof line, "%u 1 C:\\one-more", LIST_MAX_ENTRIES + 1);
  EXPECT_FALSE(list_take_entry(&state, line));
  EXPECT_EQ(state.loaded, LIST_MAX_ENTRIES);
  EXPECT_EQ(state.sizes.size(), LIST_MAX_ENTRIES + 1u);
  tree_free(&state.tree);

  ReceiveState text;
  tree_init(&text.tree, "alpha");
  const std::string path(XFER_LINE_MAX - 20, 'p');
  uint32_t n = 0;
  while (list_take_entry(&text, (std::to_string(n + 1) + " 1 " + path + std::to_string(n)).c_str()) == LIST_TAKEN) ++n;
  EXPECT_LE(text.text, LIST_MAX_TEXT);
  EXPECT_GT(text.text + path.size() + 8, LIST_MAX_TEXT) << "it stopped at the cap, not before";
  EXPECT_EQ(text.loaded, n + 1) << "the entry past the cap still counts, set aside";
  EXPECT_EQ(text.list_refused.count, 1u);
  tree_free(&text.tree);
}

}  // namespace
