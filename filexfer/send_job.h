// One outgoing file transfer: the call, the offered list and its counters,
// and the protocol loop that serves the receiver's requests.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/call_record.h"
#include "core/globals.h"
#include "filexfer/file_list.h"
#include "filexfer/xfer_digest.h"

struct SendJob {
  CallRecord file_call;
  FileList files;
  const char* paths = nullptr;  // in UTF-8, borrowed from the starter until `taken`
  std::atomic<int> taken{0};    // set in the starter's job once the sending thread has its copy
  uint32_t available = 0;
  uint32_t selected = 0;
  uint32_t sent = 0;
  // Entries acknowledged at least once: "Files Remaining" counts the others
  // (the receiver may ask for one entry twice).
  std::vector<bool> delivered;
  uint32_t delivered_count = 0;
  std::atomic<bool> cancelled{false};  // the user closed the dialog
  uint32_t calls = 0;                  // send_run calls so far ("Send again" makes more)
  // Marks of the digest of the file whose transfer broke: asked for again
  // from an offset, it is hashed on from the mark before it.
  DigestMarks digest_marks;
};

// The entries not yet delivered.
inline uint32_t send_remaining(const SendJob* job) {
  return job->available > job->delivered_count ? job->available - job->delivered_count : 0;
}

// Builds the file list from job->paths (sorted, duplicates kept); the list
// keeps its paths in UTF-8.
void send_build_list(SendJob* job);

// Calls the receiver, offers the list and serves its requests until the call
// ends; every outcome is shown in the dialog's status. Runs on the dialog's
// thread and serves its messages while it waits.
void send_run(UiWindow dialog, SendJob* job);

// The handshake line this sender writes: "Veskc 0002 %x %s\r\n".
int send_caller_line(char* out, int capacity, uint32_t offered);
