// The sending side of a file call: handshake, the list, then one requested
// file after another until the receiver hangs up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls/net.h"
#include "calls/net_reader.h"
#include "calls/sealed_call.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "filexfer/path_text.h"
#include "filexfer/send_job.h"
#include "filexfer/send_view.h"
#include "filexfer/xfer_digest.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_resume.h"
#include "filexfer/xfer_wire.h"
#include "platform/long_path.h"
#include "platform/sha256.h"
#include "platform/sock.h"
#include "platform/sys.h"

namespace {

constexpr int LINE_SIZE = 1024;
constexpr int LIST_CHUNK = 32768;
// Fewer, larger disk reads than blocks: the disk is not what should set the pace.
constexpr size_t FILE_BUFFER = 256 * 1024;

// What one dialog has moved so far, for the rate line.
struct SendTally {
  uint64_t listed_total = 0;
  uint64_t bytes_sent = 0;
  long long first_request_ms = 0;
  bool requested = false;
};

struct Sender {
  UiWindow dialog;
  SendJob* job;
  CallRecord* call;
  SendTally tally;
  char* block;
  char* hash_buffer;  // the part before an offset, read for the digest only
  NetReader* reader;  // the receiver's lines
  // The entry whose "Sent OK" the dialog has not shown yet (0: none): small
  // files pass faster than anybody reads, so the texts follow when due.
  uint32_t unshown = 0;
  // Both ends named CF_RESUME: 64-bit entries with their times, requests
  // from an offset, a digest after each file.
  bool resume = false;
};

// How long the next request may take before the dialog shows where it stands.
constexpr int SHOW_WAIT_MS = 50;

void hang_up(Sender* s) { net_close(&s->call->sock); }

// Taken from the receiver's greeting, so it is meaningful only once handshake has stored the name.
const char* peer(const Sender* s) { return s->call->answ; }

// One line from the receiver (line end kept; one longer than `capacity` - 1
// is dropped piece by piece): its length, 0 after the time limit, or -1 when
// the connection is gone.
int read_line(Sender* s, char* line, int capacity, int timeout) {
  static const NetLineRule RECEIVER_LINE = {NET_END_LF, NET_LONG_DROP, false};
  int length = 0;
  const NetLineResult r =
      net_reader_line(s->reader, RECEIVER_LINE, line, capacity, &length, net_deadline(timeout), true);
  return r == NET_LINE_ENDED ? -1 : length;
}

void show_sent(Sender* s) {
  const FileEntry& e = s->job->files.entries[s->unshown - 1];
  s->unshown = 0;
  send_view_counters(s->dialog, s->job);
  send_view_status(s->dialog, "Sent OK: %s\r\nReady and Waiting for file transfers.", path_shown(e.path).c_str());
  send_view_progress_pos(s->dialog, 100);
}

// Waits for the next line; a closed connection ends the call with
// "%s disconnected" (false).
bool next_line(Sender* s, char* line) {
  if (s->unshown) {
    int buffered = 0;
    net_reader_buffered(s->reader, &buffered);
    if (buffered == 0 && net_wait_readable(&s->call->sock, false, sys_monotonic_ms() + SHOW_WAIT_MS) == 0) show_sent(s);
  }
  if (read_line(s, line, LINE_SIZE, XFER_WAIT_TIMEOUT) >= 0) return true;
  if (!s->job->cancelled) send_view_status(s->dialog, "%s disconnected", peer(s));
  return false;
}

bool send_bytes(Sender* s, const char* data, int length) {
  return xfer_send_all(&s->call->sock, data, length, XFER_DATA_TIMEOUT);
}

void show_rate(Sender* s, uint64_t size, uint64_t remaining, long long file_start_ms) {
  const long long now = sys_monotonic_ms();
  send_view_progress_pos(s->dialog, xfer_percent_done(remaining, size));
  const uint32_t file_rate = xfer_rate(size - remaining, static_cast<uint64_t>(now - file_start_ms));
  const uint32_t overall = xfer_rate(s->tally.bytes_sent, static_cast<uint64_t>(now - s->tally.first_request_ms));
  send_view_rate(s->dialog, file_rate, xfer_seconds_left(s->tally.listed_total, s->tally.bytes_sent, overall));
}

// Greeting, then the caller line. False when the call ended.
bool handshake(Sender* s) {
  char line[XFER_BLOCK_MAX + 1];
  const int capacity = FileBufSize > 1 && FileBufSize <= XFER_BLOCK_MAX ? FileBufSize : LINE_SIZE;
  const int n = read_line(s, line, capacity, XFER_GREETING_TIMEOUT);
  if (n < 0) {
    if (s->job->cancelled) return false;
    alert_box(TEMPLATE_REPORT, s->dialog, 0, "Vesk File", net_error_text(sock_last_error()));
    send_view_status(s->dialog, "connect error");
    return false;
  }
  unsigned offered = 0;
  char name[CALL_TEXT_SIZE] = "";
  if (sscanf(line, "Veskd %*s %x %279[^\r\n]", &offered, name) != 2) {
    hang_up(s);
    return false;
  }
  snprintf(s->call->answ, CALL_TEXT_SIZE, "%s", name);
  if (!(offered & CF_FILES)) {
    hang_up(s);
    send_view_status(s->dialog, "denied");
    return false;
  }
  s->resume = (offered & CF_RESUME) != 0;
  char caller[CALL_TEXT_SIZE + 32];
  const int length = send_caller_line(caller, sizeof caller, offered);
  if (!send_bytes(s, caller, length)) {
    send_view_status(s->dialog, "communication error");
    return false;
  }
  // Both copies name the bit: the rest of the call goes in records.
  if (sealed_call_wanted(offered & (CF_FILES | CF_SEALED)) && !sealed_call_start(s->call, line, caller)) {
    send_view_status(s->dialog, "communication error");
    return false;
  }
  send_view_peer(s->dialog, s->job);
  return true;
}

// The count line, the entries and the end line, gathered into large sends.
bool send_list(Sender* s) {
  char* chunk = static_cast<char*>(malloc(LIST_CHUNK));
  if (!chunk) return false;
  int used = xfer_format_count(chunk, LIST_CHUNK, s->job->available);
  uint32_t number = 0;
  bool ok = true;
  std::vector<char> line(FILE_PATH_MAX + 32);
  std::string narrowed;
  for (const FileEntry& e : s->job->files.entries) {
    ++number;
    // Between resuming ends paths travel as UTF-8, else in the code page
    // (whose names alone are left in the list then).
    if (!s->resume) lp_to_code_page(e.path, &narrowed);
    const int n = s->resume ? xfer_format_entry_resume(line.data(), line.size(), number, e.size,
                                                       static_cast<uint64_t>(e.modified), e.path)
                            : xfer_format_entry(line.data(), line.size(), number, static_cast<uint32_t>(e.size),
                                                narrowed.c_str());
    if (n < 0 || n >= static_cast<int>(line.size())) continue;  // paths are bounded when listed
    if (used + n > LIST_CHUNK) {
      if (!(ok = send_bytes(s, chunk, used))) break;
      used = 0;
    }
    memcpy(chunk + used, line.data(), static_cast<size_t>(n));
    used += n;
    s->tally.listed_total += e.size;
    // Each step of the bar repaints it: a long list shows its progress when due.
    if (xfer_view_due()) {
      send_view_progress_pos(s->dialog, number);
      ui_pump();
    }
  }
  send_view_progress_pos(s->dialog, number);
  if (ok && used + 3 > LIST_CHUNK) {
    ok = send_bytes(s, chunk, used);
    used = 0;
  }
  if (ok) {
    memcpy(chunk + used, XFER_END_MARK, 3);
    ok = send_bytes(s, chunk, used + 3);
  }
  free(chunk);
  return ok;
}

// Reads `count` bytes of the file into the digest only: the part before a
// requested offset, which the receiver already holds. False after reporting.
bool hash_before(Sender* s, FILE* file, const FileEntry& e, uint64_t count, Sha256State* digest) {
  while (count > 0) {
    const size_t piece = count < FILE_BUFFER ? static_cast<size_t>(count) : FILE_BUFFER;
    if (fread(s->hash_buffer, 1, piece, file) != piece) {
      hang_up(s);
      send_view_status(s->dialog, "ERROR reading %s", path_shown(e.path).c_str());
      return false;
    }
    if (!sha256_update(digest, s->hash_buffer, piece)) {
      hang_up(s);
      send_view_status(s->dialog, "ERROR checking %s", path_shown(e.path).c_str());
      return false;
    }
    count -= piece;
    if (xfer_refresh_due()) ui_pump();
  }
  return true;
}

// The digest of the file's first `offset` bytes, the file then standing
// there: from the mark of a broken transfer before it when there is one,
// else from the start. Null after reporting.
Sha256State* digest_up_to(Sender* s, FILE* file, uint32_t number, uint64_t offset) {
  const FileEntry& e = s->job->files.entries[number - 1];
  uint64_t at = 0;
  Sha256State* digest = s->job->digest_marks.copy_before(number, e.size, e.modified, offset, &at);
  if (digest && !lp_seek(file, at)) {
    sha256_abandon(digest);
    digest = nullptr;
  }
  if (!digest) {
    at = 0;
    digest = sha256_begin();
  }
  if (!digest) {
    hang_up(s);
    send_view_status(s->dialog, "ERROR checking %s", path_shown(e.path).c_str());
    return nullptr;
  }
  if (!hash_before(s, file, e, offset - at, digest)) {
    sha256_abandon(digest);
    return nullptr;
  }
  return digest;
}

// Reads the `size` bytes from the file's position and sends them, in pieces
// that go to the digest pipe (when checked) to be hashed beside the next
// ones. False after reporting.
bool send_data(Sender* s, FILE* file, const FileEntry& e, uint64_t size, long long start, DigestPipe* pipe) {
  const int block_size = FileBufSize < 256 ? 256 : (FileBufSize > XFER_BLOCK_MAX ? XFER_BLOCK_MAX : FileBufSize);
  const uint64_t capacity = pipe ? DIGEST_PIECE : static_cast<uint64_t>(block_size);
  uint64_t remaining = size;
  while (remaining > 0) {
    char* piece = pipe ? pipe->buffer() : s->block;
    const size_t length = static_cast<size_t>(remaining < capacity ? remaining : capacity);
    const bool read = piece && fread(piece, 1, length, file) == length;
    if (!read || (pipe && !pipe->put(piece, length))) {
      hang_up(s);
      send_view_status(s->dialog, piece && !read ? "ERROR reading %s" : "ERROR checking %s",
                       path_shown(e.path).c_str());
      return false;
    }
    for (size_t at = 0; at < length;) {
      const int block = length - at < static_cast<size_t>(block_size) ? static_cast<int>(length - at) : block_size;
      if (!send_bytes(s, piece + at, block)) {
        if (!s->job->cancelled) send_view_status(s->dialog, "ERROR sending %s", path_shown(e.path).c_str());
        return false;
      }
      at += static_cast<size_t>(block);
      remaining -= static_cast<uint64_t>(block);
      s->tally.bytes_sent += static_cast<uint64_t>(block);
      if (xfer_refresh_due()) {
        show_rate(s, size, remaining, start);
        ui_pump();
      }
    }
  }
  return true;
}

// Sends one file's listed size from `offset` and the end mark (with the
// digest line before it when both ends resume), then waits for the
// acknowledgement. False when the call ended.
bool serve_file(Sender* s, uint32_t number, uint64_t offset, char* line) {
  const FileEntry& e = s->job->files.entries[number - 1];
  if (offset > e.size) {
    hang_up(s);
    send_view_status(s->dialog, "%s asked for %s from byte %llu, beyond its %llu bytes", peer(s),
                     path_shown(e.path).c_str(), static_cast<unsigned long long>(offset),
                     static_cast<unsigned long long>(e.size));
    return false;
  }
  if (!s->tally.requested) {
    s->tally.requested = true;
    s->tally.first_request_ms = sys_monotonic_ms();
  }
  // What the receiver holds already is not to come.
  s->tally.listed_total -= offset < s->tally.listed_total ? offset : s->tally.listed_total;
  const bool shown = e.size - offset >= XFER_SHOWN_FILE_SIZE || xfer_view_due();
  if (shown) {
    send_view_status(s->dialog, "Sending File %s", path_shown(e.path).c_str());
    send_view_progress_range(s->dialog, 100);
  }
  FILE* file = lp_fopen(e.path, "rb");
  if (!file) {
    hang_up(s);
    send_view_status(s->dialog, "ERROR opening %s", path_shown(e.path).c_str());
    return false;
  }
  setvbuf(file, nullptr, _IOFBF, FILE_BUFFER);
  const uint64_t size = e.size - offset;  // what goes out
  DigestPipe pipe;
  if (s->resume) {
    Sha256State* digest = digest_up_to(s, file, number, offset);
    const bool threaded = size >= DIGEST_THREADED_SIZE;
    if (!digest || !pipe.begin(digest, offset, threaded, threaded)) {
      if (digest) {
        hang_up(s);
        send_view_status(s->dialog, "ERROR checking %s", path_shown(e.path).c_str());
      }
      fclose(file);
      return false;
    }
  }
  const long long start = sys_monotonic_ms();
  if (!send_data(s, file, e, size, start, s->resume ? &pipe : nullptr)) {
    // Asked for again, the file is hashed on from the last mark before what
    // the receiver kept.
    if (s->resume) pipe.keep_marks(&s->job->digest_marks, number, e.size, e.modified);
    fclose(file);
    return false;
  }
  fclose(file);
  if (shown) show_rate(s, size, 0, start);
  char tail[XFER_DIGEST_LINE_MAX + 4];
  int tail_length = 0;
  if (s->resume) {
    uint8_t sum[SHA256_BYTES];
    if (!pipe.finish(sum)) {
      hang_up(s);
      send_view_status(s->dialog, "ERROR checking %s", path_shown(e.path).c_str());
      return false;
    }
    tail_length = xfer_format_digest(tail, sizeof tail, sum);
  }
  memcpy(tail + tail_length, XFER_END_MARK, 3);
  send_bytes(s, tail, tail_length + 3);  // a failure shows at the next read
  if (!next_line(s, line)) {
    // The bytes in flight when the call broke may not have been kept either.
    if (s->resume) pipe.keep_marks(&s->job->digest_marks, number, e.size, e.modified);
    return false;
  }
  if (strcmp(line, XFER_FILE_ACK) != 0) {
    hang_up(s);
    send_view_status(s->dialog, "The file was NOT accepted %s.", path_shown(e.path).c_str());
    return false;
  }
  s->job->sent += 1;
  if (s->job->digest_marks.entry == number) s->job->digest_marks.clear();
  if (s->job->delivered.size() < s->job->available) s->job->delivered.resize(s->job->available, false);
  if (!s->job->delivered[number - 1]) {
    s->job->delivered[number - 1] = true;
    s->job->delivered_count += 1;
  }
  if (s->job->selected > 0) s->job->selected -= 1;
  s->unshown = number;
  if (shown || xfer_view_due()) show_sent(s);
  return next_line(s, line);
}

// Between resuming ends a file request is exactly today's form (offset 0)
// or the form with an offset; anything else is refused.
bool resume_request(const char* line, uint32_t number, uint64_t* offset) {
  uint32_t from_number = 0;
  if (xfer_parse_request_from(line, &from_number, offset)) return from_number == number;
  char plain[64];
  xfer_format_file_request(plain, sizeof plain, number);
  *offset = 0;
  return strcmp(line, plain) == 0;
}

// The receiver's requests, one after another, starting with `line`.
void serve_requests(Sender* s, char* line) {
  for (;;) {
    long number = 0;
    const XferRequestKind kind = xfer_request_kind(line, &number);
    if (kind == XFER_SELECTION) {
      s->job->selected = number < 0 ? 0 : static_cast<uint32_t>(number);
      send_view_counters(s->dialog, s->job);
      if (!next_line(s, line)) return;
      continue;
    }
    if (kind != XFER_FILE_REQUEST) {
      hang_up(s);
      send_view_status(s->dialog, "%s stopped talking", peer(s));
      return;
    }
    if (number < 1 || static_cast<unsigned long>(number) > s->job->available) {
      hang_up(s);
      send_view_status(s->dialog, "%s made a bad file request (%d)", peer(s), static_cast<int>(number));
      return;
    }
    uint64_t offset = 0;
    if (s->resume && !resume_request(line, static_cast<uint32_t>(number), &offset)) {
      hang_up(s);
      send_view_status(s->dialog, "%s made a bad file request (%d)", peer(s), static_cast<int>(number));
      return;
    }
    if (!serve_file(s, static_cast<uint32_t>(number), offset, line)) return;
  }
}

// A receiver of today's lines takes no file of 4 GiB or more, nor a name
// with letters the code page lacks: those leave the list and are named, as
// files left out always are.
void offer_todays_list(Sender* s) {
  const size_t large = file_list_drop_large(&s->job->files);
  if (large + file_list_drop_beyond_code_page(&s->job->files) == 0) return;
  s->job->available = static_cast<uint32_t>(s->job->files.entries.size());
  send_view_counters(s->dialog, s->job);
  char names[2048];
  file_list_skipped_text(&s->job->files, names, sizeof names, 8);
  alertf(s->dialog, 0, "Vesk File", "These files are not offered:\n%s", names);
}

void run_call(Sender* s) {
  send_view_status(s->dialog, "calling %s", s->call->host);
  if (!net_connect_call(s->call)) {
    send_view_status(s->dialog, "connect error");
    return;
  }
  if (s->job->cancelled) return;
  // One request, one answer: waiting to coalesce small sends only adds a
  // round of delayed acknowledgements to every file.
  sock_set_nodelay(s->call->sock);
  xfer_nonblocking(s->call->sock);
  net_reader_init(s->reader, &s->call->sock, true);
  send_view_peer(s->dialog, s->job);
  if (!handshake(s)) return;
  if (!s->resume) offer_todays_list(s);

  char line[LINE_SIZE];
  send_view_status(s->dialog, "Waiting for %s\r\nto accept the file list", peer(s));
  if (!next_line(s, line)) return;
  if (strcmp(line, XFER_LIST_REQUEST) != 0) {
    hang_up(s);
    send_view_status(s->dialog, "%s disconnected", peer(s));
    return;
  }
  send_view_status(s->dialog, "Connection OK, sending FileList");
  if (!send_list(s)) return;
  send_view_status(s->dialog, "Waiting for %s to acknowledge", peer(s));
  if (!next_line(s, line)) return;
  if (strcmp(line, XFER_LIST_ACK) != 0) {
    hang_up(s);
    send_view_status(s->dialog, "%s did not acknowledge", peer(s));
    return;
  }
  send_view_status(s->dialog, "sent OK: %s\r\nReady and Waiting for file transfers.", "FileList");
  if (!next_line(s, line)) return;
  serve_requests(s, line);
}

}  // namespace

int send_caller_line(char* out, int capacity, uint32_t offered) {
  const char* name = FileShowUser && login_name[0] ? login_name : "Vesk";
  const int n = snprintf(out, static_cast<size_t>(capacity), "Veskc %s %x %s\r\n", VESK_PROTOCOL,
                         offered & (CF_PRIVACY | CF_FILES | CF_RESUME | CF_SEALED), name);
  return n < 0 || n >= capacity ? capacity - 1 : n;
}

// Steps over each path and its NUL until it meets the empty one; null paths give an empty list.
// Sorting has to come before the list is sent, since the receiver's requests refer to positions in
// it.
void send_build_list(SendJob* job) {
  for (const char* p = job->paths; p && *p; p += strlen(p) + 1) file_list_add_path(&job->files, p);
  file_list_sort(&job->files);
}

void send_run(UiWindow dialog, SendJob* job) {
  char* block = static_cast<char*>(malloc(XFER_BLOCK_MAX + 1));
  char* hash_buffer = static_cast<char*>(malloc(FILE_BUFFER));
  NetReader* reader = static_cast<NetReader*>(malloc(sizeof(NetReader)));
  if (!block || !reader || !hash_buffer) {
    free(block);
    free(hash_buffer);
    free(reader);
    send_view_status(dialog, "No Mem");
    return;
  }
  // Offered again: the files as they are now, not as they were at the drop.
  if (job->calls++ > 0) file_list_refresh(&job->files);
  NetWakeOnMessages answers_at_once;
  Sender s{dialog, job, &job->file_call, SendTally{}, block, hash_buffer, reader};
  run_call(&s);
  // The counters catch up; the status already says how the call ended.
  if (s.unshown) send_view_counters(dialog, job);
  net_close(&job->file_call.sock);
  sealed_call_end(&job->file_call.sock);
  job->file_call.opts &= ~static_cast<uint32_t>(CF_SEALED_CALL);  // a call placed again finds out anew
  free(reader);
  free(hash_buffer);
  free(block);
}
