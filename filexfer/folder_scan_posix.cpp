/*
 * Lists one folder through std::filesystem, whose iterator already leaves out "." and "..", and
 * hands each bare name to the visitor.
 */
#include <filesystem>
#include <string>

#include "filexfer/folder_scan.h"

const char FOLDER_SEPARATOR = '/';

bool folder_scan(const char* folder, void (*visit)(void* arg, const char* name), void* arg) {
  std::error_code failed;
  std::filesystem::directory_iterator it(folder, failed);
  if (failed) return false;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    visit(arg, name.c_str());
  }
  return true;
}
