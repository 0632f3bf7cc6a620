/*
 * Runs a SHA-256 over pieces of a file as the caller hands them in, on a worker thread or inside
 * put(). A caller starts with begin(), repeats buffer() and put(), then ends with finish(),
 * release() or just the destructor. When threaded, buffers circle from the free list to the
 * caller, the waiting queue, the worker and back, under one mutex and one condition variable. The
 * digest is hashed outside that lock, so the caller takes it back only when nothing waits and no
 * piece is in hand. Marks and a small process-wide list of digests let later hashing start midway.
 */
#include "filexfer/xfer_digest.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include "platform/thread.h"

namespace {

constexpr size_t WORKER_STACK = 64 * 1024;

}  // namespace

// What the caller and the hashing thread share; it lives as long as either
// of them holds it.
struct DigestShared {
  std::mutex lock;
  std::condition_variable changed;
  Sha256State* digest = nullptr;  // the worker's while it hashes, else the caller's
  uint64_t at = 0;                // bytes hashed
  bool threaded = false;
  bool marking = false;
  // Owns the buffers; free_buffers and waiting hold bare pointers into it.
  std::vector<std::unique_ptr<char[]>> storage;
  std::vector<char*> free_buffers;
  std::deque<std::pair<char*, size_t>> waiting;
  bool hashing = false;  // the worker holds a piece
  bool stop = false;
  // Never reset: one failed update ends the pipe's use.
  bool failed = false;
  std::vector<DigestMark> marks;
};

namespace {

void drop_marks(std::vector<DigestMark>* marks) {
  for (DigestMark& m : *marks) sha256_abandon(m.state);
  marks->clear();
}

// Feeds one piece; outside the lock, by whoever hashes.
void hash_piece(DigestShared* s, const char* data, size_t length) {
  const uint64_t before = s->at;
  const bool ok = sha256_update(s->digest, data, length);
  s->at += length;
  Sha256State* mark = nullptr;
  // A mark stands at the end of the piece that crosses a multiple, not at the multiple. From 0 in
  // 256 KiB pieces, the 16th goes from 3.75 to 4 MiB, the quotient from 0 to 1, and a mark is
  // taken at 4 MiB.
  if (ok && s->marking && before / DIGEST_MARK_STEP != s->at / DIGEST_MARK_STEP) mark = sha256_copy(s->digest);
  std::lock_guard<std::mutex> hold(s->lock);
  if (!ok) s->failed = true;
  if (!mark) return;
  s->marks.push_back(DigestMark{s->at, mark});
  if (s->marks.size() > DIGEST_MARKS) {
    sha256_abandon(s->marks.front().state);
    s->marks.erase(s->marks.begin());
  }
}

void digest_worker(void* arg) {
  // The thread's own reference keeps the shared state alive even if the pipe is destroyed first.
  std::shared_ptr<DigestShared> shared = std::move(*static_cast<std::shared_ptr<DigestShared>*>(arg));
  delete static_cast<std::shared_ptr<DigestShared>*>(arg);
  DigestShared* s = shared.get();
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    s->changed.wait(hold, [s] { return s->stop || !s->waiting.empty(); });
    // Waking with nothing queued means stop was set.
    if (s->waiting.empty()) return;
    const std::pair<char*, size_t> piece = s->waiting.front();
    s->waiting.pop_front();
    s->hashing = true;
    hold.unlock();
    hash_piece(s, piece.first, piece.second);
    hold.lock();
    s->hashing = false;
    s->free_buffers.push_back(piece.first);
    s->changed.notify_all();
  }
}

}  // namespace

bool DigestPipe::begin(Sha256State* digest, uint64_t at, bool threaded, bool marks) {
  shared_.reset(new (std::nothrow) DigestShared);
  if (!shared_ || !digest) {
    sha256_abandon(digest);
    shared_.reset();
    return false;
  }
  DigestShared* s = shared_.get();
  s->digest = digest;
  s->at = at;
  s->marking = marks;
  const int buffers = threaded ? DIGEST_BUFFERS : 1;
  for (int i = 0; i < buffers; ++i) {
    s->storage.emplace_back(new (std::nothrow) char[DIGEST_PIECE]);
    if (!s->storage.back()) return false;  // the destructor lets the digest go
    s->free_buffers.push_back(s->storage.back().get());
  }
  if (!threaded) return true;
  auto* arg = new (std::nothrow) std::shared_ptr<DigestShared>(shared_);
  if (arg && sys_thread_start(digest_worker, arg, WORKER_STACK)) {
    s->threaded = true;
    return true;
  }
  delete arg;  // no thread: hashed on this one, as a small file is
  // No worker started, so nothing else uses the buffers; the free list is rebuilt because it still
  // points at the ones dropped here.
  s->storage.resize(1);
  s->free_buffers.assign(1, s->storage[0].get());
  return true;
}

char* DigestPipe::buffer() {
  if (!shared_) return nullptr;
  DigestShared* s = shared_.get();
  std::unique_lock<std::mutex> hold(s->lock);
  // Without a thread there is a single buffer, so asking again before put() would wait forever.
  s->changed.wait(hold, [s] { return s->failed || !s->free_buffers.empty(); });
  if (s->failed) return nullptr;
  char* b = s->free_buffers.back();
  s->free_buffers.pop_back();
  return b;
}

bool DigestPipe::put(char* buffer, size_t length) {
  if (!shared_) return false;
  DigestShared* s = shared_.get();
  if (!s->threaded) {
    hash_piece(s, buffer, length);
    std::lock_guard<std::mutex> hold(s->lock);
    s->free_buffers.push_back(buffer);
    return !s->failed;
  }
  std::lock_guard<std::mutex> hold(s->lock);
  s->waiting.emplace_back(buffer, length);
  s->changed.notify_all();
  // When threaded, this reports a failure of an earlier piece; one in this piece shows up in a
  // later call.
  return !s->failed;
}

bool DigestPipe::drain() {
  if (!shared_) return false;
  DigestShared* s = shared_.get();
  std::unique_lock<std::mutex> hold(s->lock);
  // An empty queue is not enough: the worker removes a piece before hashing it.
  s->changed.wait(hold, [s] { return s->waiting.empty() && !s->hashing; });
  return !s->failed;
}

bool DigestPipe::finish(uint8_t sum[SHA256_BYTES]) {
  uint64_t at = 0;
  Sha256State* digest = release(&at);
  return digest && sha256_finish(digest, sum);
}

Sha256State* DigestPipe::release(uint64_t* at) {
  if (!drain()) return nullptr;
  DigestShared* s = shared_.get();
  std::lock_guard<std::mutex> hold(s->lock);
  Sha256State* digest = s->digest;
  // Ownership moves to the caller, so the destructor must not find the digest here.
  s->digest = nullptr;
  *at = s->at;
  return digest;
}

void DigestPipe::keep_marks(DigestMarks* into, uint32_t entry, uint64_t size, int64_t modified) {
  into->clear();
  if (!drain()) return;
  DigestShared* s = shared_.get();
  std::lock_guard<std::mutex> hold(s->lock);
  into->entry = entry;
  into->size = size;
  into->modified = modified;
  // The target was emptied above, so the swap leaves this pipe no marks to drop. After a failure
  // the target stays empty, with entry 0.
  into->marks.swap(s->marks);
}

DigestPipe::~DigestPipe() {
  if (!shared_) return;
  DigestShared* s = shared_.get();
  std::unique_lock<std::mutex> hold(s->lock);
  // What waits is not hashed any more; the piece in hand ends first.
  for (auto& piece : s->waiting) s->free_buffers.push_back(piece.first);
  s->waiting.clear();
  s->stop = true;
  s->changed.notify_all();
  // The worker uses the digest without the lock, so it can be abandoned only after the current
  // piece ends.
  s->changed.wait(hold, [s] { return !s->hashing; });
  sha256_abandon(s->digest);
  s->digest = nullptr;
  drop_marks(&s->marks);
}

void DigestMarks::clear() {
  drop_marks(&marks);
  entry = 0;
}

Sha256State* DigestMarks::copy_before(uint32_t wanted, uint64_t listed_size, int64_t listed_modified, uint64_t offset,
                                      uint64_t* at) const {
  if (wanted != entry || listed_size != size || listed_modified != modified) return nullptr;
  const DigestMark* best = nullptr;
  // With marks at 4, 8 and 12 MiB and offset 10 MiB, the one at 8 MiB is chosen. The caller gets a
  // copy, so the mark can serve again.
  for (const DigestMark& m : marks)
    if (m.at <= offset && (!best || m.at > best->at)) best = &m;
  if (!best) return nullptr;
  *at = best->at;
  return sha256_copy(best->state);
}

namespace {

struct KeptDigest {
  std::string partial;
  uint64_t length;
  int64_t modified;
  Sha256State* state;
};

constexpr size_t KEPT_DIGESTS = 4;

std::mutex kept_lock;
std::vector<KeptDigest>& kept() {
  static std::vector<KeptDigest>* digests = new std::vector<KeptDigest>;  // lives to the process's end
  return *digests;
}

}  // namespace

// Takes ownership of the state. An older digest for the same partial file is replaced, so each
// name occurs at most once and digest_take can stop at its first match.
void digest_keep(const std::string& partial, uint64_t length, int64_t modified, Sha256State* state) {
  if (!state) return;
  std::lock_guard<std::mutex> hold(kept_lock);
  std::vector<KeptDigest>& k = kept();
  for (auto it = k.begin(); it != k.end(); ++it)
    if (it->partial == partial) {
      sha256_abandon(it->state);
      k.erase(it);
      break;
    }
  if (k.size() >= KEPT_DIGESTS) {
    sha256_abandon(k.front().state);
    k.erase(k.begin());
  }
  k.push_back(KeptDigest{partial, length, modified, state});
}

Sha256State* digest_take(const std::string& partial, uint64_t length, int64_t modified) {
  std::lock_guard<std::mutex> hold(kept_lock);
  std::vector<KeptDigest>& k = kept();
  for (auto it = k.begin(); it != k.end(); ++it) {
    if (it->partial != partial) continue;
    Sha256State* state = it->length == length && it->modified == modified ? it->state : nullptr;
    // A changed length or time makes the digest useless for this file, so the entry goes either
    // way.
    if (!state) sha256_abandon(it->state);
    k.erase(it);
    return state;
  }
  return nullptr;
}
