// A file's digest while its bytes move: hashed on a thread of its own, so
// that the platform's SHA-256 runs beside the disk and the socket instead of
// between them, with marks of the digest on the way, so that a request from
// an offset goes on from near it instead of hashing the file from its start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sha256.h"

// One buffer of bytes handed over; the pipe holds a few of them.
constexpr size_t DIGEST_PIECE = 256 * 1024;
constexpr int DIGEST_BUFFERS = 8;
// Files smaller than this are hashed on the caller's thread: starting a
// thread would cost more than it saves.
constexpr uint64_t DIGEST_THREADED_SIZE = 1u << 20;
// A mark of the digest is kept whenever the bytes hashed pass a multiple of
// this; the latest DIGEST_MARKS of them are kept.
constexpr uint64_t DIGEST_MARK_STEP = 4u << 20;
constexpr size_t DIGEST_MARKS = 8;

// The digest as it stood after the file's first `at` bytes.
struct DigestMark {
  uint64_t at = 0;
  Sha256State* state = nullptr;
};

// The marks of one entry whose transfer broke, for the next request of it.
struct DigestMarks {
  uint32_t entry = 0;  // 0: none
  uint64_t size = 0;   // the file as it was listed when they were taken
  int64_t modified = 0;
  std::vector<DigestMark> marks;
  DigestMarks() = default;
  DigestMarks(const DigestMarks&) = delete;
  DigestMarks& operator=(const DigestMarks&) = delete;
  ~DigestMarks() { clear(); }
  void clear();
  // A copy of the latest mark at or before `offset` of this entry as listed
  // now (its position in *at), or null.
  Sha256State* copy_before(uint32_t entry, uint64_t size, int64_t modified, uint64_t offset, uint64_t* at) const;
};

struct DigestShared;

class DigestPipe {
 public:
  DigestPipe() = default;
  DigestPipe(const DigestPipe&) = delete;
  DigestPipe& operator=(const DigestPipe&) = delete;
  ~DigestPipe();

  // Takes `digest`, fed the file's first `at` bytes already. `threaded`
  // hashes on a thread of its own; `marks` keeps marks on the way. False
  // (and the digest gone) when memory or the thread could not be had.
  bool begin(Sha256State* digest, uint64_t at, bool threaded, bool marks);
  // A free buffer of DIGEST_PIECE bytes to fill (it waits for one); null
  // after a failure.
  char* buffer();
  // Hands over the next `length` bytes of the file in `buffer` (from
  // buffer()); the caller may still read it until it asks for the next one.
  bool put(char* buffer, size_t length);
  // Everything handed over is hashed: the digest ends in `sum`.
  bool finish(uint8_t sum[SHA256_BYTES]);
  // Everything handed over is hashed: the digest goes to the caller, with
  // the number of bytes it was fed in *at. Null after a failure.
  Sha256State* release(uint64_t* at);
  // The marks taken so far go to `into` (for `entry` as listed).
  void keep_marks(DigestMarks* into, uint32_t entry, uint64_t size, int64_t modified);

 private:
  bool drain();
  std::shared_ptr<DigestShared> shared_;
};

// A receiver's digests of partial files whose transfer broke, kept for this
// run of the program (a few, the oldest going first): the next offer goes on
// from them instead of reading the partial file back. A digest is found only
// for the same partial file with the length and time it had when it was kept.
void digest_keep(const std::string& partial, uint64_t length, int64_t modified, Sha256State* state);
// The digest kept for it (the caller's now), or null.
Sha256State* digest_take(const std::string& partial, uint64_t length, int64_t modified);
