// Collecting a body piece by piece; see answer_body_collect.h.
#include "calls/answer_body_collect.h"

#include <cstring>

int body_collect(CollectedBody* body, BodyTail* tail, const char* data, int n, bool* ended) {
  const int end = body_terminator_end(*tail, data, n);
  const int taken = end > 0 ? end : n;
  int fit = BODY_WIRE_MAX - body->length;
  if (fit > taken) fit = taken;
  char* at = body->text + body->length;
  if (fit > 0) {
    if (at != data) memmove(at, data, static_cast<size_t>(fit));
    body->length += fit;
  }
  // The tail keeps only the last four bytes: the ones before them are just counted.
  const int last = taken < 4 ? taken : 4;
  tail->seen += taken - last;
  tail->add(data + taken - last, last);
  *ended = tail->ended();
  return taken;
}

void body_collect_end(CollectedBody* body, const BodyTail& tail, BodyEnd how) {
  body->how = how;
  if (how == BODY_COMPLETE) {
    if (body->length == tail.seen)
      body->length -= 3;  // the dot and its line end
    else
      body->how = BODY_CUT;
  }
  body->text[body->length] = '\0';
}
