// Collecting a message or popnote body as its pieces come, wherever they
// come from (the socket, or the opened records of a sealed call): the
// greeter's one way of taking a body without a thread.
#pragma once
#include "calls/answer.h"
#include "calls/body_tail.h"

// Takes a piece of a body (`n` bytes of `data`, which may already be where
// it belongs in the body's text) into `body`, whose text has room for
// BODY_WIRE_MAX and its NUL: what fits is kept, the rest only watched for
// the terminator, and nothing after the terminator is taken. The count
// taken; *ended when the terminator came with it.
int body_collect(CollectedBody* body, BodyTail* tail, const char* data, int n, bool* ended);

// The body ends so: complete only when nothing had to be dropped on the way
// (its terminator is then cut off), else cut. The text is NUL-terminated.
void body_collect_end(CollectedBody* body, const BodyTail& tail, BodyEnd how);
