// The line reader's splitting on any bytes, split across receives anywhere:
// each line ends exactly at its line end, every byte belongs to one line,
// and the lines are the same however the bytes arrive.
//
// The first byte picks the line end (bit 0) and the size of the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "calls/net_reader.h"

namespace {

// The offsets just past each line end, feeding `piece` bytes at a time.
std::vector<size_t> line_ends(NetLineEnd end, const char* data, size_t size, size_t piece) {
  std::vector<size_t> ends;
  bool after_cr = false;
  size_t at = 0;
  while (at < size) {
    const size_t chunk = size - at < piece ? size - at : piece;
    size_t used = 0;
    while (used < chunk) {
      bool ended = false;
      const int n = net_line_split(end, &after_cr, data + at + used, static_cast<int>(chunk - used), &ended);
      if (n <= 0 || static_cast<size_t>(n) > chunk - used) abort();
      used += static_cast<size_t>(n);
      if (!ended) {
        if (used != chunk) abort();  // without an end it takes the whole piece
        continue;
      }
      const size_t stop = at + used;
      if (data[stop - 1] != '\n') abort();
      if (end == NET_END_CRLF && (stop < 2 || data[stop - 2] != '\r')) abort();
      ends.push_back(stop);
    }
    at += chunk;
  }
  return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const NetLineEnd end = (data[0] & 1) ? NET_END_CRLF : NET_END_LF;
  const size_t piece = 1 + (data[0] >> 1) % 13;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::vector<size_t> whole = line_ends(end, text, size - 1, size);
  if (line_ends(end, text, size - 1, piece) != whole) abort();
  // No line end is missed: between two ends there is none of its own.
  size_t from = 0;
  for (size_t stop : whole) {
    for (size_t i = from; i + 1 < stop; ++i)
      if (text[i] == '\n' && (end == NET_END_LF || (i > 0 && text[i - 1] == '\r'))) abort();
    from = stop;
  }
  return 0;
}
