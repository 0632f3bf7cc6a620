// "Copy Files": one request per ticked file, in the order of the tree, each
// file stored through a temporary file that replaces the target only when
// the whole file and its end mark arrived.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calls/net.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/path_text.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_wire.h"
#include "platform/long_path.h"
#include "platform/sys.h"

namespace {

constexpr int BLOCK_BUFFER = 32768;
// Fewer, larger disk writes than blocks: the disk is not what should set the pace.
constexpr size_t FILE_BUFFER = 256 * 1024;

int block_size() { return FileBufSize < 256 ? 256 : (FileBufSize > XFER_BLOCK_MAX ? XFER_BLOCK_MAX : FileBufSize); }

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

// Collects blocks into larger disk writes: the disk is not what should set the pace.
struct FileSink {
  LpFile* file;
  std::vector<char> buffer;
  size_t used = 0;
  bool flush() {
    if (used == 0) return true;
    const bool ok = lp_write(file, buffer.data(), used);
    used = 0;
    return ok;
  }
  bool put(const char* data, size_t n) {
    if (used + n > buffer.size() && !flush()) return false;
    if (n >= buffer.size()) return lp_write(file, data, n);
    memcpy(buffer.data() + used, data, n);
    used += n;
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
