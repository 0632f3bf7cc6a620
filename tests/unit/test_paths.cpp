/*
 * Checks how a path is split into its root and the rest, and how the folders above a file name get
 * created. A table drives path_root_length by itself; the other tests call make_path with mostly
 * relative names inside a TempFolder, then look at the disk through sys_path_kind and at the
 * alert_box events the UI fake recorded. The fake is reset before each make_path test, so an alert
 * count covers that test alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/paths.h"
#include "platform/sys.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/core_temp_folder.h"

TEST(PathRoot, DrivesSharesAndRelativePaths) {
  struct Case {
    const char* path;
    size_t length;
    // A path with no root expects '/', even data\new\file.txt with its backslashes.
    char separator;
  } cases[] = {
      {"C:\\data\\new\\file.txt", 3, '\\'},
      {"c:/data/file.txt", 3, '/'},
      {"C:file.txt", 0, '/'},  // no slash after the colon: relative
      {"\\\\server\\share\\dir\\file.txt", 15, '\\'},
      {"//server/share/file.txt", 15, '/'},
      {"\\\\server/share\\file", 15, '\\'},  // the slash that ends the root part
      {"\\\\server\\share", 14, '\\'},       // a bare share is all root
      {"\\\\server", 8, '/'},
      {"/tmp/x/file", 1, '/'},
      {"\\data\\file", 1, '\\'},
      {"data\\new\\file.txt", 0, '/'},
      {"file.txt", 0, '/'},
      {"", 0, '/'},
  };
  for (const auto& c : cases) {
    // Starts as a character no case expects, so a call that leaves it unwritten fails.
    char sep = '?';
    EXPECT_EQ(path_root_length(c.path, &sep), c.length) << c.path;
    EXPECT_EQ(sep, c.separator) << c.path;
  }
}

class MakePath : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    // A fatal failure here makes gtest skip the test body, so make_path never runs without its
    // temporary folder.
    ASSERT_TRUE(folder.ok());
  }
  TempFolder folder;
};

TEST_F(MakePath, CreatesEveryFolderButNotTheFile) {
  // C:\data\new\sub\file.txt, relative to the test's folder.
  EXPECT_EQ(make_path("data\\new\\sub\\file.txt", 1), 1);
  EXPECT_EQ(sys_path_kind("data"), SYS_PATH_FOLDER);
  EXPECT_EQ(sys_path_kind("data/new"), SYS_PATH_FOLDER);
  EXPECT_EQ(sys_path_kind("data/new/sub"), SYS_PATH_FOLDER);
  EXPECT_EQ(sys_path_kind("data/new/sub/file.txt"), SYS_PATH_NONE);
  // Again: all there already.
  EXPECT_EQ(make_path("data\\new\\sub\\file.txt", 1), 1);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}

TEST_F(MakePath, AbsolutePathsKeepTheirRoot) {
  std::string path = folder.path() + "/one/two/file.txt";
  EXPECT_EQ(make_path(path.c_str(), 1), 1);
  EXPECT_EQ(sys_path_kind((folder.path() + "/one/two").c_str()), SYS_PATH_FOLDER);
}

TEST_F(MakePath, WithoutCreateMissingFoldersFailQuietly) {
  EXPECT_EQ(make_path("data\\new\\file.txt", 0), 0);
  EXPECT_EQ(sys_path_kind("data"), SYS_PATH_NONE);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
  // Creates data, so the same kind of call with 0 now succeeds although file.txt itself does not
  // exist.
  ASSERT_EQ(make_path("data\\file.txt", 1), 1);
  EXPECT_EQ(make_path("data\\file.txt", 0), 1);
}

TEST_F(MakePath, AFileInTheWayIsReported) {
  TempFolder::write("data", "not a folder");
  EXPECT_EQ(make_path("data\\new\\sub\\file.txt", 1), 0);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Invalid directory in path\ndata");
  EXPECT_EQ(alerts[0].caption, "Vesk");
  EXPECT_EQ(sys_path_kind("data"), SYS_PATH_FILE);
}

TEST_F(MakePath, AFolderThatCannotBeMadeIsReportedWithItsError) {
  std::string name(256, 'n');             // longer than a folder name may be
  // 2 + 256 + 2 = 260 stays within the path limit, so the failure comes from creating the folder
  // and not from the length check.
  std::string path = "o/" + name + "/f";  // 260 characters
  EXPECT_EQ(make_path(path.c_str(), 1), 0);
  auto alerts = ui_fake::events_of("alert_box");
  ASSERT_EQ(alerts.size(), 1u);
  std::string expected =
      "Can not create directory\no/" + name + "\nerror " + std::to_string(ENAMETOOLONG) + ": " + strerror(ENAMETOOLONG);
  EXPECT_EQ(alerts[0].text, expected);
}

TEST_F(MakePath, RelativeFileNameSucceedsAtOnce) {
  EXPECT_EQ(make_path("file.txt", 0), 1);
  EXPECT_EQ(make_path("file.txt", 1), 1);
}

TEST_F(MakePath, PathsLongerThan260CharactersFail) {
  std::string at_limit = "d/" + std::string(258, 'f');
  ASSERT_EQ(at_limit.size(), 260u);
  EXPECT_EQ(make_path(at_limit.c_str(), 1), 1);
  std::string too_long = "e/" + std::string(259, 'f');
  EXPECT_EQ(make_path(too_long.c_str(), 1), 0);
  // The length is checked before the first folder is made: 2 + 259 = 261 leaves no e behind.
  EXPECT_EQ(sys_path_kind("e"), SYS_PATH_NONE);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}
