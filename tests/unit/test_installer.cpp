// vesk-install's decisions without windows: the proposed folder, the files it
// copies (which must be the files shipped in data/ and the program), the
// shortcut arguments and the folder check.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "installer/install_plan.h"

namespace {

// Checks the installer's helpers on fixed inputs and compares exact results: completing and
// joining paths in the caller's buffer, matching INSTALL_FILES against the source tree, choosing
// shortcut arguments and testing mode bits. The tests share no state, so they can run in any
// order.
TEST(InstallFolder, AlwaysAFolderNamedVeskInsideTheChosenOne) {
  struct Case {
    const char* chosen;
    const char* proposed;
  } cases[] = {
      {"", "C:\\Program Files\\Vesk"},  // no application-data folder
      {nullptr, "C:\\Program Files\\Vesk"},
      {"D:\\Apps", "D:\\Apps\\Vesk"},
      {"D:\\Apps\\", "D:\\Apps\\Vesk"},
      {"E:\\", "E:\\Vesk"},
      {"C:\\users\\pat\\AppData\\Roaming", "C:\\users\\pat\\AppData\\Roaming\\Vesk"},
      {"//server/share/", "//server/share/Vesk"},
  };
  for (const Case& c : cases) {
    char out[260];
    ASSERT_TRUE(install_folder_complete(c.chosen, out, sizeof out)) << c.proposed;
    EXPECT_STREQ(out, c.proposed);
  }
}

TEST(InstallFolder, APathThatDoesNotFitIsRefused) {
  // 256 characters plus \Vesk make 261, too many for the 260 bytes of out even before the
  // terminator; with \Vesk.lnk it is 265.
  const std::string deep(256, 'd');
  // Starts non-empty, so the check below proves that a refusal also empties the buffer.
  char out[260] = "x";
  EXPECT_FALSE(install_folder_complete(deep.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(install_path_join(deep.c_str(), "Vesk.lnk", out, sizeof out));
  ASSERT_TRUE(install_path_join("C:\\x\\Vesk", "vesk.exe", out, sizeof out));
  EXPECT_STREQ(out, "C:\\x\\Vesk\\vesk.exe");
}

TEST(InstallFiles, AreTheProgramAndEveryShippedDataFile) {
  std::set<std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VESK_SOURCE_DIR) + "/data")) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') shipped.insert(name);
  }
  std::set<std::string> copied(INSTALL_FILES, INSTALL_FILES + INSTALL_FILE_COUNT);
  // The set drops duplicates, so a name listed twice would not count towards the 16: Vesk.exe and
  // 15 data files. A new file in data/ needs an entry in INSTALL_FILES and a new number here.
  EXPECT_EQ(copied.size(), 16u);
  EXPECT_STREQ(INSTALL_FILES[0], "Vesk.exe");
  copied.erase("Vesk.exe");
  EXPECT_EQ(copied, shipped);
}

TEST(InstallShortcuts, TrayBoxAddsTheMinimiseModeSwitch) {
  EXPECT_STREQ(install_start_arguments(true), " /v2");
  EXPECT_STREQ(install_start_arguments(false), "");
}

TEST(InstallFolderCheck, NeedsDirectoryReadAndWrite) {
  EXPECT_TRUE(install_folder_usable(0x4000 | 0x100 | 0x80));
  // 0x41ff is 0x4000 plus 0x1ff, which contains both 0x100 and 0x80.
  EXPECT_TRUE(install_folder_usable(0x41ff));
  EXPECT_FALSE(install_folder_usable(0x8000 | 0x100 | 0x80));  // a file
  EXPECT_FALSE(install_folder_usable(0x4000 | 0x100));         // read only
  EXPECT_FALSE(install_folder_usable(0x4000 | 0x80));
}

}  // namespace
