// The address book's reading, duplicate check, sorting and writing without
// windows, at 1,000 to 1,000,000 entries: the cost per entry should stay flat
// (n log n at most). The editor under Wine is measured by
// bench_address_book.py beside this file.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/text_utils.h"
#include "ui/address_book.h"

namespace {

// Measures parsing with duplicate removal, and formatting, on generated address books of four
// sizes. Each book is built once per size, outside the timed part, from a generator seeded with
// the entry count, so a size gets the same lines on each run. The fastest of three rounds is kept
// per stage and divided by the entries handled, and the closing ratio compares the largest size
// with the smallest.
std::string book_bytes(size_t count) {
  std::mt19937 rng(static_cast<unsigned>(count));
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; i++) {
    char line[128];
    snprintf(line, sizeof line, "user%zu@pc%u.example:%zu+\"Name %zu\"<m%zu@mail.example>", i,
             static_cast<unsigned>(rng() % 1000), 2000 + i % 50, i, i);
    lines.push_back(line);
  }
  // Adds one upper-cased copy for every twenty entries, so 1000 entries give 1050 lines. The index
  // stays below count, so a copy is made from an original and never from another copy.
  for (size_t i = 0; i < count / 20; i++) {
    std::string dup = lines[rng() % count];
    for (char& c : dup) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    lines.push_back(dup);
  }
  std::shuffle(lines.begin(), lines.end(), rng);
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const size_t sizes[] = {1000, 10000, 100000, 1000000};
  double first = 0, last = 0;
  printf("%9s %14s %14s\n", "entries", "read+sort ns", "write ns");
  for (size_t n : sizes) {
    const std::string bytes = book_bytes(n);
    double best_read = 1e9, best_write = 1e9;
    size_t kept = 0;
    for (int round = 0; round < 3; round++) {
      auto start = std::chrono::steady_clock::now();
      std::vector<std::string> entries = address_book_parse(bytes.data(), bytes.size());
      address_book_sort_unique(&entries, text_compare_nocase);
      best_read = std::min(best_read, seconds_since(start));
      start = std::chrono::steady_clock::now();
      const std::string written = address_book_format(entries);
      best_write = std::min(best_write, seconds_since(start));
      kept = entries.size() + (written.empty() ? 1 : 0);
    }
    const double per_read = best_read / static_cast<double>(n) * 1e9;
    const double per_write = best_write / static_cast<double>(kept) * 1e9;
    if (n == sizes[0]) first = per_read;
    last = per_read;
    printf("%9zu %14.1f %14.1f\n", n, per_read, per_write);
  }
  printf("per-entry ratio %zu/%zu entries (read+sort): %.2f\n", sizes[3], sizes[0], last / first);
  return 0;
}
