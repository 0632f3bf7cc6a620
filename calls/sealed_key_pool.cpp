// The key made ahead; see sealed_key_pool.h.
#include "calls/sealed_key_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/crypto.h"
#include "platform/thread.h"

namespace {

constexpr size_t MAKER_STACK = 64 * 1024;

constexpr auto EXIT_WAIT = std::chrono::seconds(10);

std::mutex lock;
std::condition_variable made;
KeywrapKey* ready = nullptr;
uint8_t ready_modulus[KEYWRAP_MODULUS_BYTES];
bool making = false;
bool exiting = false;
bool exit_wait_set = false;

// At the program's end a key half made would meet the cryptography library
// being torn down: the end waits for it (a little while at most), and the key
// that waits unused goes before the library does.
void wait_for_maker() {
  std::unique_lock<std::mutex> hold(lock);
  exiting = true;
  made.wait_for(hold, EXIT_WAIT, [] { return !making; });
  if (!making && ready) {
    keywrap_free(ready);
    ready = nullptr;
    crypto_wipe(ready_modulus, sizeof ready_modulus);
  }
}

void make_one(void*) {
  uint8_t modulus[KEYWRAP_MODULUS_BYTES];
  KeywrapKey* key = keywrap_generate(modulus);
  crypto_thread_done();  // before the end may go on: see wait_for_maker
  std::lock_guard<std::mutex> hold(lock);
  making = false;
  made.notify_all();
  if (!key) return;
  if (ready) {
    keywrap_free(key);  // one was made meanwhile: one waiting is enough
    return;
  }
  ready = key;
  memcpy(ready_modulus, modulus, sizeof modulus);
}

// Under the lock.
void start_making() {
  if (ready || making || exiting) return;
  if (!exit_wait_set) {
    // The library sets up its own end on first use: ours is to come before it.
    uint8_t warm;
    crypto_random(&warm, 1);
    exit_wait_set = std::atexit(wait_for_maker) == 0;
    if (!exit_wait_set) return;
  }
  making = sys_thread_start(make_one, nullptr, MAKER_STACK);
}

}  // namespace

void sealed_key_prepare() {
  std::lock_guard<std::mutex> hold(lock);
  start_making();
}

KeywrapKey* sealed_key_take(uint8_t modulus[KEYWRAP_MODULUS_BYTES]) {
  KeywrapKey* key = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (ready) {
      key = ready;
      ready = nullptr;
      memcpy(modulus, ready_modulus, KEYWRAP_MODULUS_BYTES);
      crypto_wipe(ready_modulus, sizeof ready_modulus);
    }
    start_making();  // for the next exchange
  }
  return key ? key : keywrap_generate(modulus);
}
