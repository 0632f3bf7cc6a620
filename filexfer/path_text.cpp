#include "filexfer/path_text.h"

#include <cstring>

const char PATH_ELLIPSIS[] = "\x85";

std::string path_cut_middle(const char* path, size_t max) {
  const size_t n = strlen(path);
  if (n <= max) return std::string(path, n);
  if (max < 8) return std::string(path, max);
  const size_t keep = max - 1;
  const size_t tail = keep * 2 / 3;  // the end names the file: give it more
  const size_t head = keep - tail;
  return std::string(path, head) + PATH_ELLIPSIS + std::string(path + n - tail, tail);
}
