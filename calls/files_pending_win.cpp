// Stand-in for the file-receive window until it exists (the receiving side's
// file replaces this one): a file list is not taken, the call just ends.
#include "calls/answer_port.h"

void file_receive_run(CallRecord*) {}
