// The sender's file list from real folders: every file at any depth, hidden
// ones included, empty folders adding nothing, byte order, duplicates kept,
// and nothing cut or dropped without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "filexfer/file_list.h"
#include "tests/unit/test_files.h"
#include "tests/unit/test_net_loopback.h"

namespace {

std::vector<std::string> paths_of(const FileList& list) {
  std::vector<std::string> out;
  for (const FileEntry& e : list.entries) out.push_back(e.path);
  return out;
}

struct Folder {
  loopback::Scratch scratch;
  std::string root;
  Folder() : root(scratch.path + "/tree") {
    std::filesystem::create_directories(root + "/sub/deeper");
    std::filesystem::create_directories(root + "/empty/inner");
    write_file(root + "/b file.txt", "bb");
    write_file(root + "/.hidden", "h");
    write_file(root + "/B", "upper");
    write_file(root + "/sub/deeper/z.bin", std::string(1000, 'z'));
    write_file(root + "/sub/a", "");
  }
};

TEST(FilexferList, FolderGivesEveryFileBelowItInByteOrder) {
  Folder f;
  FileList list;
  EXPECT_EQ(file_list_add_path(&list, f.root.c_str()), 5);
  file_list_sort(&list);
  const std::string r = f.root + "/";
  EXPECT_EQ(paths_of(list),
            (std::vector<std::string>{r + ".hidden", r + "B", r + "b file.txt", r + "sub/a", r + "sub/deeper/z.bin"}));
  EXPECT_EQ(list.entries[4].size, 1000u);
  EXPECT_EQ(list.entries[3].size, 0u);
  EXPECT_TRUE(list.skipped.empty());
  file_list_free(&list);
}

TEST(FilexferList, SameFileTwiceIsOfferedTwiceAndMissingPathsAddNothing) {
  Folder f;
  FileList list;
  const std::string file = f.root + "/B";
  EXPECT_EQ(file_list_add_path(&list, file.c_str()), 1);
  EXPECT_EQ(file_list_add_path(&list, (f.root + "/nope").c_str()), 0);
  EXPECT_EQ(file_list_add_path(&list, ""), 0);
  EXPECT_EQ(file_list_add_path(&list, file.c_str()), 1);
  EXPECT_EQ(file_list_add_path(&list, (f.root + "/empty").c_str()), 0);
  file_list_sort(&list);
  EXPECT_EQ(paths_of(list), (std::vector<std::string>{file, file}));
  file_list_free(&list);
}

TEST(FilexferList, PathsLongerThanTheOldLimitAreListed) {
  Folder f;
  std::string deep = f.root;
  while (deep.size() < 300) deep += "/folder_name";
  std::filesystem::create_directories(deep);
  write_file(deep + "/far", "s");
  FileList list;
  file_list_add_path(&list, f.root.c_str());
  EXPECT_TRUE(list.skipped.empty());
  const auto paths = paths_of(list);
  EXPECT_NE(std::find(paths.begin(), paths.end(), deep + "/far"), paths.end());
  file_list_free(&list);
}

TEST(FilexferList, FilesOfFourGibibytesOrMoreAreListedAndLeftOutOnlyForAReceiverOfToday) {
  loopback::Scratch scratch;
  const std::string big = scratch.file("big.img");
  write_file(big, "");
  std::filesystem::resize_file(big, 4294967296ull);  // sparse: no disk is used
  const std::string edge = scratch.file("edge.img");
  write_file(edge, "");
  std::filesystem::resize_file(edge, 4294967295ull);
  FileList list;
  EXPECT_EQ(file_list_add_path(&list, big.c_str()), 1);
  EXPECT_EQ(file_list_add_path(&list, edge.c_str()), 1);
  EXPECT_EQ(list.entries[0].size, 4294967296ull) << "a receiver that resumes takes 64-bit sizes";
  EXPECT_TRUE(list.skipped.empty());
  EXPECT_EQ(file_list_drop_large(&list), 1u);
  ASSERT_EQ(list.skipped.size(), 1u);
  EXPECT_EQ(list.skipped[0].reason, FILE_TOO_LARGE);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].size, 4294967295u);
  char text[512];
  file_list_skipped_text(&list, text, sizeof text, 8);
  EXPECT_EQ(std::string(text), big + " (4 GiB or more)");
  file_list_free(&list);
}

TEST(FilexferList, ListOfferedAgainTakesEachFileAsItIsNow) {
  loopback::Scratch scratch;
  const std::string changed = scratch.file("changed.bin");
  const std::string gone = scratch.file("gone.bin");
  const std::string grown = scratch.file("grown.bin");
  write_file(changed, "first");
  write_file(gone, "gone");
  write_file(grown, "g");
  FileList list;
  for (const std::string& p : {changed, gone, grown}) ASSERT_EQ(file_list_add_path(&list, p.c_str()), 1);
  const int64_t listed = list.entries[0].modified;
  write_file(changed, "the second, longer");
  std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) + std::chrono::hours(1));
  std::filesystem::remove(gone);
  std::filesystem::resize_file(grown, 4294967296ull);
  file_list_refresh(&list);
  EXPECT_EQ(list.entries[0].size, 18u);
  EXPECT_GE(list.entries[0].modified, listed + 3600 - 2);
  EXPECT_EQ(list.entries[1].size, 4u) << "a file that went stays as listed";
  EXPECT_EQ(list.entries[2].size, 1u) << "no list of today's sizes meets 4 GiB";
  file_list_free(&list);
}

}  // namespace
