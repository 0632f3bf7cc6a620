// "Copy Files": one request per ticked file, in the order of the tree, each
// file stored through a temporary file that replaces the target only when
// the whole file and its end mark arrived.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/folder_scan.h"
#include "filexfer/path_text.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_digest.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_resume.h"
#include "filexfer/xfer_wire.h"
#include "platform/long_path.h"
#include "platform/sha256.h"
#include "platform/sys.h"

namespace {

constexpr int BLOCK_BUFFER = 32768;
// Fewer, larger disk writes than blocks: the disk is not what should set the pace.
constexpr size_t FILE_BUFFER = 256 * 1024;

int block_size() { return FileBufSize < 256 ? 256 : (FileBufSize > XFER_BLOCK_MAX ? XFER_BLOCK_MAX : FileBufSize); }

// The digest line and the end mark after the data, read together and never
// more than their XFER_DIGEST_LINE_MAX + 3 bytes (a digest line that is one
// has exactly XFER_DIGEST_LINE_MAX): one receive for a small file, not one
// a byte. `line` gets the line with its LF (empty when no LF came within the
// bound and the time), `mark` the at most 3 bytes after it.
void read_digest_tail(CallRecord* call, NetReader* ahead, char line[XFER_DIGEST_LINE_MAX + 1], char mark[4]) {
  constexpr int TAIL = XFER_DIGEST_LINE_MAX + 3;
  char tail[TAIL];
  int got = 0;
  int line_end = -1;  // just after the LF
  const long long deadline = sys_monotonic_ms() + XFER_END_MARK_TIMEOUT * 1000LL;
  while (got < TAIL && (line_end < 0 || got < line_end + 3)) {
    const int want = line_end < 0 ? TAIL - got : line_end + 3 - got;
    int n = ahead ? net_reader_take(ahead, tail + got, want) : 0;
    if (n == 0) {
      const long long now = sys_monotonic_ms();
      if (now >= deadline) break;
      n = net_recv(&call->sock, tail + got, want, NET_BULK, 1, static_cast<int>((deadline - now + 999) / 1000));
    }
    if (n <= 0) break;
    for (int i = got; i < got + n && line_end < 0; ++i)
      if (tail[i] == '\n') line_end = i + 1;
    got += n;
    // The end mark where the digest line belongs: nothing more is coming.
    if (line_end == 3 && memcmp(tail, XFER_END_MARK, 3) == 0) break;
  }
  line[0] = '\0';
  mark[0] = '\0';
  if (line_end < 0 || line_end > XFER_DIGEST_LINE_MAX) return;
  memcpy(line, tail, static_cast<size_t>(line_end));
  line[line_end] = '\0';
  const int after = got - line_end < 3 ? got - line_end : 3;
  memcpy(mark, tail + line_end, static_cast<size_t>(after));
  mark[after] = '\0';
}

// The three bytes after the data, never more: true when they are ".\r\n".
bool read_end_mark(CallRecord* call, NetReader* ahead, char* mark) {
  int got = ahead ? net_reader_take(ahead, mark, 3) : 0;
  const long long deadline = sys_monotonic_ms() + XFER_END_MARK_TIMEOUT * 1000LL;
  while (got < 3 && (got == 0 || mark[got - 1] != '\n')) {
    const long long now = sys_monotonic_ms();
    if (now >= deadline) break;
    const int seconds = static_cast<int>((deadline - now + 999) / 1000);
    const int n = net_recv(&call->sock, mark + got, 3 - got, NET_BULK, 1, seconds);
    if (n <= 0) break;
    got += n;
  }
  mark[got] = '\0';
  return got == 3 && memcmp(mark, XFER_END_MARK, 3) == 0;
}

void show_progress(UiWindow window, uint64_t size, uint64_t remaining, uint64_t received, long long start) {
  const uint32_t percent = xfer_percent_done(remaining, size);
  receive_view_progress_pos(window, percent);
  receive_view_percent(window, percent);
  receive_view_rate(window, xfer_rate(received, static_cast<uint64_t>(sys_monotonic_ms() - start)));
}

std::string shown(const std::string& path) { return path_cut_middle(path.c_str(), GUIDE_PATH_WIDTH); }

const char* system_words(int error, char* out, size_t capacity) { return lp_error_text(error, out, capacity); }

// Collects blocks into larger disk writes (the disk is not what should set
// the pace); a checked file's buffers go to its digest pipe as they are
// written, and are hashed beside the next ones arriving.
struct FileSink {
  LpFile* file;
  std::vector<char> own;  // the buffer of a file that is not checked
  DigestPipe* pipe = nullptr;
  char* buffer = nullptr;
  size_t used = 0;
  bool hashed = true;  // every byte written went to the digest
  bool start() {
    buffer = pipe ? pipe->buffer() : own.data();
    return buffer != nullptr;
  }
  bool flush() {
    if (used == 0) return true;
    if (pipe && !pipe->put(buffer, used)) hashed = false;
    const bool ok = lp_write(file, buffer, used);
    used = 0;
    if (pipe) buffer = pipe->buffer();
    return ok && buffer;
  }
  bool put(const char* data, size_t n) {
    const size_t capacity = pipe ? DIGEST_PIECE : own.size();
    while (n > 0) {
      const size_t piece = n < capacity - used ? n : capacity - used;
      memcpy(buffer + used, data, piece);
      used += piece;
      data += piece;
      n -= piece;
      if (used == capacity && !flush()) return false;
    }
    return true;
  }
};

void write_failed(UiWindow window, CallRecord* call, const std::string& target) {
  char words[256];
  const int error = lp_last_error();
  net_close(&call->sock);
  alertf(window, 0, "Vesk File", "FAILED writing file\n%s\n%s", shown(target).c_str(),
         system_words(error, words, sizeof words));
}

// The data into the temporary file; false after hanging up and reporting.
bool receive_data(UiWindow window, CallRecord* call, NetReader* ahead, const std::string& target, uint64_t size,
                  FileSink* sink) {
  char* buffer = static_cast<char*>(malloc(BLOCK_BUFFER));
  if (!buffer) {
    net_close(&call->sock);
    alert_box(TEMPLATE_REPORT, window, 0, "Vesk File", "no mem");
    return false;
  }
  const int block = block_size();
  xfer_nonblocking(call->sock);
  const long long start = sys_monotonic_ms();
  uint64_t remaining = size;
  bool ok = true;
  while (remaining > 0) {
    const int want = remaining < static_cast<uint64_t>(block) ? static_cast<int>(remaining) : block;
    int n = ahead ? net_reader_take(ahead, buffer, want) : 0;
    if (n == 0) n = xfer_recv_data(&call->sock, buffer, want, XFER_DATA_TIMEOUT);
    if (n <= 0) {
      const int error = sock_last_error();
      net_close(&call->sock);
      alertf(window, 0, "Vesk File", "Network error while receiving file\n%s\n%s", shown(target).c_str(),
             net_error_text(error));
      ok = false;
      break;
    }
    if (!sink->put(buffer, static_cast<size_t>(n))) {
      write_failed(window, call, target);
      ok = false;
      break;
    }
    remaining -= static_cast<uint64_t>(n);
    if (xfer_refresh_due()) {
      show_progress(window, size, remaining, size - remaining, start);
      ui_pump();
    }
  }
  if (ok && (size >= XFER_SHOWN_FILE_SIZE || xfer_view_due())) show_progress(window, size, 0, size, start);
  free(buffer);
  return ok;
}

// The target's folder: the path up to its last separator.
std::string folder_of(const std::string& target) {
  const size_t cut = target.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : target.substr(0, cut);
}

bool stored(UiWindow window, CallRecord* call, IncomingFile* file) {
  if (lp_replace(file->temporary.c_str(), file->target.c_str())) return true;
  char words[256];
  const int error = lp_last_error();
  receive_abandon(file);
  net_close(&call->sock);
  alertf(window, 0, "Vesk File", "FAILED replacing file\n%s\n%s\nThe file there was left as it was.",
         shown(file->target).c_str(), system_words(error, words, sizeof words));
  return false;
}

}  // namespace

bool receive_prepare(UiWindow window, const char* target, IncomingFile* file) {
  char words[256];
  std::vector<char> failed(LP_PATH_MAX + 1, '\0');
  if (!lp_make_folders_for(target, failed.data(), failed.size())) {
    const int error = lp_last_error();
    alertf(window, 0, "Vesk File", "FAILED creating directory\n%s\n%s",
           path_cut_middle(failed.data(), GUIDE_PATH_WIDTH).c_str(), system_words(error, words, sizeof words));
    return false;
  }
  const std::string folder = folder_of(target);
  std::vector<char> temporary(LP_PATH_MAX + 1, '\0');
  if (!lp_create_unique(folder.c_str(), "Vsk", ".tmp", temporary.data(), temporary.size())) {
    const int error = lp_last_error();
    alertf(window, 0, "Vesk File", "FAILED to create file\n%s\n%s", shown(folder).c_str(),
           system_words(error, words, sizeof words));
    return false;
  }
  file->target = target;
  file->temporary = temporary.data();
  return true;
}

void receive_abandon(IncomingFile* file) {
  if (!file->temporary.empty()) lp_remove(file->temporary.c_str());
  file->temporary.clear();
}

bool receive_file(UiWindow window, CallRecord* call, NetReader* ahead, IncomingFile* file, uint64_t size) {
  LpFile* out = lp_open_write(file->temporary.c_str());
  if (!out) {
    char words[256];
    const int error = lp_last_error();
    receive_abandon(file);
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED to create file\n%s\n%s", shown(file->temporary).c_str(),
           system_words(error, words, sizeof words));
    return false;
  }
  FileSink sink{out, std::vector<char>(FILE_BUFFER)};
  sink.start();
  bool ok = receive_data(window, call, ahead, file->target, size, &sink);
  if (ok && !sink.flush()) {
    write_failed(window, call, file->target);
    ok = false;
  }
  // A full disk may only show when the file is closed.
  if (!lp_close(out) && ok) {
    write_failed(window, call, file->target);
    ok = false;
  }
  if (ok) {
    char mark[4];
    if (!read_end_mark(call, ahead, mark)) {
      net_close(&call->sock);
      alert_box(TEMPLATE_REPORT, window, 0, "Vesk File", mark);
      ok = false;
    }
  }
  if (!ok) {
    receive_abandon(file);
    return false;
  }
  return stored(window, call, file);
}

namespace {

std::string partial_beside(const std::string& target, const char* name) {
  const std::string folder = folder_of(target);
  return folder.empty() ? std::string(name) : folder + FOLDER_SEPARATOR + name;
}

// Feeds the digest with the partial file's first `count` bytes.
bool hash_partial(const std::string& partial, uint64_t count, Sha256State* digest) {
  FILE* f = lp_fopen(partial.c_str(), "rb");
  if (!f) return false;
  std::vector<char> buffer(FILE_BUFFER);
  bool ok = true;
  while (ok && count > 0) {
    const size_t piece = count < buffer.size() ? static_cast<size_t>(count) : buffer.size();
    ok = fread(buffer.data(), 1, piece, f) == piece && sha256_update(digest, buffer.data(), piece);
    count -= piece;
  }
  fclose(f);
  return ok;
}

// The digest fed the partial file's first local->have bytes: the one kept
// when its transfer broke in this run, else read back from it. A partial file
// that cannot be read back is no start: the file comes anew. Null without
// memory.
Sha256State* partial_digest(LocalFile* local) {
  if (local->hold == HOLD_PARTLY) {
    long long length = 0;
    time_t modified = 0;
    if (lp_file_info(local->partial.c_str(), &length, &modified) && static_cast<uint64_t>(length) == local->have)
      if (Sha256State* kept = digest_take(local->partial, local->have, static_cast<int64_t>(modified))) return kept;
    Sha256State* digest = sha256_begin();
    if (!digest) return nullptr;
    if (hash_partial(local->partial, local->have, digest)) return digest;
    sha256_abandon(digest);
  }
  local->have = 0;
  lp_remove(local->partial.c_str());
  return sha256_begin();
}

// After a break: the digest of what the partial file holds, for the next offer.
void keep_partial_digest(const std::string& partial, DigestPipe* pipe, bool whole) {
  uint64_t at = 0;
  Sha256State* digest = pipe->release(&at);
  long long length = 0;
  time_t modified = 0;
  if (digest && whole && lp_file_info(partial.c_str(), &length, &modified) && static_cast<uint64_t>(length) == at) {
    digest_keep(partial, at, static_cast<int64_t>(modified), digest);
    return;
  }
  sha256_abandon(digest);
}

void refuse(UiWindow window, CallRecord* call, const char* text) {
  net_close(&call->sock);
  alert_box(TEMPLATE_REPORT, window, 0, "Vesk File", text);
}

}  // namespace

void local_hold(const ReceiveState* state, uint32_t entry, const std::string& target, LocalFile* local) {
  local->target = target;
  local->hold = HOLD_NEW;
  local->have = 0;
  local->partial.clear();
  if (entry >= state->partial_names.size() || !state->partial_names[entry][0]) return;
  local->partial = partial_beside(target, state->partial_names[entry].data());
  const uint64_t size = entry < state->sizes.size() ? state->sizes[entry] : 0;
  long long length = 0;
  time_t modified = 0;
  if (lp_file_info(target.c_str(), &length, &modified) && static_cast<uint64_t>(length) == size &&
      static_cast<uint64_t>(modified) == state->modified[entry]) {
    local->hold = HOLD_COMPLETE;
    return;
  }
  if (lp_file_info(local->partial.c_str(), &length, &modified) && length >= 0 &&
      static_cast<uint64_t>(length) <= size) {
    local->hold = HOLD_PARTLY;
    local->have = static_cast<uint64_t>(length);
  }
}

bool receive_resumed(ReceiveState* state, uint32_t entry, LocalFile* local, uint64_t size, bool* damaged) {
  UiWindow window = state->window;
  CallRecord* call = state->call;
  NetReader* ahead = state->reader.get();
  char words[256];
  std::vector<char> failed(LP_PATH_MAX + 1, '\0');
  if (!lp_make_folders_for(local->target.c_str(), failed.data(), failed.size())) {
    const int error = lp_last_error();
    alertf(window, 0, "Vesk File", "FAILED creating directory\n%s\n%s",
           path_cut_middle(failed.data(), GUIDE_PATH_WIDTH).c_str(), system_words(error, words, sizeof words));
    return false;
  }
  Sha256State* digest = partial_digest(local);
  if (!digest) {
    refuse(window, call, "no mem");
    return false;
  }
  LpFile* out = lp_open_append(local->partial.c_str(), true);
  if (!out) {
    const int error = lp_last_error();
    sha256_abandon(digest);
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED to create file\n%s\n%s", shown(local->target).c_str(),
           system_words(error, words, sizeof words));
    return false;
  }
  char request[96];
  xfer_format_request_from(request, sizeof request, entry, local->have);
  if (!net_send_text(&call->sock, request)) {
    sha256_abandon(digest);
    lp_close(out);
    refuse(window, call, request);
    return false;
  }
  DigestPipe pipe;
  FileSink sink{out, std::vector<char>()};
  sink.pipe = &pipe;
  if (!pipe.begin(digest, local->have, size - local->have >= DIGEST_THREADED_SIZE, false) || !sink.start()) {
    lp_close(out);
    refuse(window, call, "no mem");
    return false;
  }
  bool ok = receive_data(window, call, ahead, local->target, size - local->have, &sink);
  // What arrived stays in the partial file, for the next offer, and so does
  // its digest as far as it went, while this run lasts.
  const bool flushed = sink.flush();
  const bool closed = lp_close(out);
  if ((!flushed || !closed) && ok) {
    write_failed(window, call, local->target);
    ok = false;
  }
  if (!ok) {
    keep_partial_digest(local->partial, &pipe, flushed && closed && sink.hashed);
    return false;
  }
  uint8_t sum[SHA256_BYTES];
  const bool summed = pipe.finish(sum);
  char line[XFER_DIGEST_LINE_MAX + 1];
  char mark[4];
  read_digest_tail(call, ahead, line, mark);
  uint8_t told[SHA256_BYTES];
  const bool told_ok = line[0] && xfer_parse_digest(line, told);
  if (!told_ok || strcmp(mark, XFER_END_MARK) != 0) {
    lp_remove(local->partial.c_str());
    refuse(window, call, told_ok ? mark : "The sender's digest line was not one: the file was NOT copied.");
    return false;
  }
  if (!summed || memcmp(sum, told, SHA256_BYTES) != 0) {
    if (damaged) *damaged = summed;
    lp_remove(local->partial.c_str());
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "The file arrived damaged and was NOT copied: %s", shown(local->target).c_str());
    return false;
  }
  lp_set_plain(local->partial.c_str(), static_cast<time_t>(state->modified[entry]));
  IncomingFile file{local->target, local->partial};
  return stored(window, call, &file);
}

void receive_mark_local(ReceiveState* state, const char* folder) {
  if (!state->resume || !state->tree.root || !folder[0]) return;
  struct Marking {
    ReceiveState* state;
    const char* folder;
    std::vector<std::pair<TreeItem*, std::string>> notes;
    bool any_here = false;
  } marking{state, folder, {}, false};
  tree_walk(
      0, &state->tree, state->tree.root,
      [](ReceiveTree*, TreeItem* item, void* arg, TreeItem*) {
        Marking* m = static_cast<Marking*>(arg);
        const uint32_t entry = tree_entry(item);
        if (entry == 0 || !item->children.empty()) return;
        std::vector<char> rest(LP_PATH_MAX + 2);
        if (relative_path(item, m->state->tree.root, FOLDER_SEPARATOR, rest.data(), rest.size()) == 0) return;
        const std::string target = std::string(m->folder) + rest.data();
        if (!safe_path_below(m->folder, target.c_str())) return;
        LocalFile local;
        local_hold(m->state, entry, target, &local);
        const uint64_t size = entry < m->state->sizes.size() ? m->state->sizes[entry] : 0;
        char note[96];
        if (local.hold == HOLD_COMPLETE)
          snprintf(note, sizeof note, "complete");
        else if (local.hold == HOLD_PARTLY)
          snprintf(note, sizeof note, "partly here (%llu MB of %llu MB)",
                   static_cast<unsigned long long>(local.have >> 20), static_cast<unsigned long long>(size >> 20));
        else
          snprintf(note, sizeof note, "new");
        m->any_here = m->any_here || local.hold != HOLD_NEW;
        m->notes.emplace_back(item, note);
      },
      &marking, nullptr);
  // A first offer has nothing here: its names stay plain.
  if (!marking.any_here) return;
  for (auto& n : marking.notes) tree_set_note(n.first, n.second.c_str());
}

namespace {

struct Sweep {
  std::vector<std::string>* folders;
  std::string at;
  time_t before;
  int removed;
};

void sweep_entry(void* arg, const char* name, bool representable) {
  Sweep* sweep = static_cast<Sweep*>(arg);
  if (!representable) return;
  const std::string path = sweep->at + FOLDER_SEPARATOR + name;
  if (xfer_is_partial_name(name)) {
    long long size = 0;
    time_t modified = 0;
    if (lp_file_info(path.c_str(), &size, &modified) && modified < sweep->before && lp_remove(path.c_str()))
      sweep->removed += 1;
    return;
  }
  if (lp_path_kind(path.c_str()) == SYS_PATH_FOLDER) sweep->folders->push_back(path);
}

}  // namespace

int receive_sweep_partials(const char* folder, int days, int folders) {
  if (!folder[0] || days < 0) return 0;
  std::string root = folder;
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  std::vector<std::string> waiting{root};
  Sweep sweep{&waiting, std::string(), time(nullptr) - static_cast<time_t>(days) * 86400, 0};
  for (int looked = 0; !waiting.empty() && looked < folders; ++looked) {
    sweep.at = waiting.back();
    waiting.pop_back();
    lp_scan_folder(sweep.at.c_str(), sweep_entry, &sweep);
  }
  return sweep.removed;
}
