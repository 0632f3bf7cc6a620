// SHA-256 through OpenSSL's digest interface.
#include <openssl/evp.h>

#include "platform/sha256.h"

// One-shot hashing goes through EVP_Digest, while longer input runs from sha256_begin through any
// number of sha256_update calls to sha256_finish. The state owns its OpenSSL context, so each one
// must end in exactly one sha256_finish or sha256_abandon.
bool sha256_digest(const void* data, size_t length, uint8_t digest[SHA256_BYTES]) {
  unsigned int size = 0;
  return EVP_Digest(data, length, digest, &size, EVP_sha256(), nullptr) == 1 && size == SHA256_BYTES;
}

struct Sha256State {
  EVP_MD_CTX* context;
};

Sha256State* sha256_begin() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return nullptr;
  if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return new Sha256State{context};
}

bool sha256_update(Sha256State* state, const void* data, size_t length) {
  return state && EVP_DigestUpdate(state->context, data, length) == 1;
}

bool sha256_finish(Sha256State* state, uint8_t digest[SHA256_BYTES]) {
  if (!state) return false;
  unsigned int size = 0;
  const bool ok = EVP_DigestFinal_ex(state->context, digest, &size) == 1 && size == SHA256_BYTES;
  // Frees the state whether or not the digest came out, so the caller must not touch or abandon it
  // afterwards.
  sha256_abandon(state);
  return ok;
}

void sha256_abandon(Sha256State* state) {
  if (!state) return;
  EVP_MD_CTX_free(state->context);
  delete state;
}

Sha256State* sha256_copy(const Sha256State* state) {
  if (!state) return nullptr;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return nullptr;
  // Clones the running hash, so both states can take different further input and are ended
  // separately.
  if (EVP_MD_CTX_copy_ex(context, state->context) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return new Sha256State{context};
}
