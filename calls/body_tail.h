// The end of a message or popnote body on the wire: a line that holds a
// single ".". Shared by the answering thread's reader and the greeter, which
// collects bodies without a thread.
#pragma once
#include <cstring>

// The last four bytes of the stream, kept beyond the capacity too, so that the
// terminator is seen wherever it falls.
struct BodyTail {
  char bytes[4] = {0, 0, 0, 0};
  long long seen = 0;

  void add(const char* data, int n) {
    for (int i = 0; i < n; ++i) {
      memmove(bytes, bytes + 1, 3);
      bytes[3] = data[i];
    }
    seen += n;
  }
  // True when the stream so far ends with the terminator line (a single "."
  // on a line of its own). A line that merely ends in a dot is body text.
  bool ended() const {
    if (seen == 3) return memcmp(bytes + 1, ".\r\n", 3) == 0;
    return seen >= 4 && memcmp(bytes, "\n.\r\n", 4) == 0;
  }
};

// Where the terminator ends in `data` when the stream so far ends in `tail`:
// the count of bytes up to and including it, or 0 when it is not there.
inline int body_terminator_end(BodyTail tail, const char* data, int n) {
  for (int i = 0; i < n; ++i) {
    tail.add(data + i, 1);
    if (tail.ended()) return i + 1;
  }
  return 0;
}
