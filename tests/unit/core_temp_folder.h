// A fresh temporary folder that a test works in: made and entered on
// construction, left and removed (with everything in it) on destruction.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vesk-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
    char here[4096];
    old_ = getcwd(here, sizeof here) ? here : "/";
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TempFolder() {
    if (chdir(old_.c_str()) != 0) return;
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }

  // Writes a file in the folder exactly as given (no newline translation).
  static void write(const std::string& name, const std::string& contents) {
    std::ofstream out(name, std::ios::binary);
    out << contents;
  }

 private:
  std::string path_;
  std::string old_;
};
