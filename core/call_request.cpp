/*
 * Builds and frees call requests whose texts are separate heap copies, so the caller's strings may
 * go away at once. A request is made completely or not at all.
 */
#include <cstdlib>
#include <cstring>

#include "core/call_record.h"

static char* heap_copy(const char* text) {
  if (!text) return nullptr;
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

CallRequest* call_request_new(int kind, const char* target, const char* text) {
  CallRequest* request = static_cast<CallRequest*>(calloc(1, sizeof(CallRequest)));
  if (!request) return nullptr;
  request->kind = kind;
  request->target = heap_copy(target);
  request->text = heap_copy(text);
  // Tells a failed copy from a text that was null to begin with; calloc and heap_copy leave null
  // pointers, which free accepts.
  if ((target && !request->target) || (text && !request->text)) {
    call_request_free(request);
    return nullptr;
  }
  return request;
}

void call_request_free(CallRequest* request) {
  if (!request) return;
  free(request->target);
  free(request->text);
  free(request);
}
