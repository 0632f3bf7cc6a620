// Building and reading the forwarded-request block; the second copy builds it,
// the running copy's IPC window reads it.
#include "core/forward.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies at most field - 1 characters and NUL-fills the rest of the field.
void put_text(unsigned char* field, size_t size, const char* text) {
  memset(field, 0, size);
  if (!text) return;
  size_t length = strnlen(text, size - 1);
  memcpy(field, text, length);
}

// A heap copy of a field's text: up to its first NUL or the field's end.
char* take_text(const unsigned char* field, size_t size) {
  const void* nul = memchr(field, 0, size);
  size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - field) : size;
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) return nullptr;
  memcpy(copy, field, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

void forward_build(const CallRequest* request, unsigned char block[FORWARD_BLOCK_SIZE]) {
  uint32_t kind = request ? static_cast<uint32_t>(request->kind) : 0;
  for (int i = 0; i < 4; ++i) block[i] = static_cast<unsigned char>(kind >> (8 * i));
  put_text(block + FORWARD_TARGET_OFFSET, FORWARD_TARGET_SIZE, request ? request->target : nullptr);
  put_text(block + FORWARD_TEXT_OFFSET, FORWARD_TEXT_SIZE, request ? request->text : nullptr);
}

CallRequest* forward_decode(uint32_t tag, const void* data, size_t length, int* no_memory) {
  if (!data || tag != FORWARD_TAG || length != FORWARD_BLOCK_SIZE) return nullptr;
  const unsigned char* block = static_cast<const unsigned char*>(data);
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(block[i]) << (8 * i);
  int32_t kind;
  memcpy(&kind, &bits, sizeof kind);

  char* target = take_text(block + FORWARD_TARGET_OFFSET, FORWARD_TARGET_SIZE);
  char* text = take_text(block + FORWARD_TEXT_OFFSET, FORWARD_TEXT_SIZE);
  CallRequest* request = nullptr;
  if (target && text) request = call_request_new(kind, target, text);
  free(target);
  free(text);
  if (!request && no_memory) *no_memory = 1;
  return request;
}
