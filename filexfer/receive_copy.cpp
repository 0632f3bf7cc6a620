// "Copy Files": one request per ticked file, in the order of the tree, each
// file stored through a temporary file that replaces the target only when
// the whole file and its end mark arrived.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calls/net.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/folder_scan.h"
#include "filexfer/receive_state.h"
#include "filexfer/receive_view.h"
#include "filexfer/safe_path.h"
#include "filexfer/xfer_io.h"
#include "filexfer/xfer_wire.h"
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

void show_progress(UiWindow window, uint32_t size, uint64_t remaining, uint64_t received, long long start) {
  const uint32_t percent = xfer_percent_done(remaining, size);
  receive_view_progress_pos(window, percent);
  receive_view_percent(window, percent);
  receive_view_rate(window, xfer_rate(received, static_cast<uint64_t>(sys_monotonic_ms() - start)));
}

// The data into the open temporary file; false after hanging up and
// reporting.
bool receive_data(UiWindow window, CallRecord* call, NetReader* ahead, const char* target, uint32_t size, FILE* file) {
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
      alertf(window, 0, "Vesk File", "Network error while receiving file\n%s\n%s", target, net_error_text(error));
      ok = false;
      break;
    }
    if (fwrite(buffer, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
      const int error = errno;
      net_close(&call->sock);
      alertf(window, 0, "Vesk File", "FAILED writing file\n%s\n%s", target, strerror(error));
      ok = false;
      break;
    }
    remaining -= static_cast<uint64_t>(n);
    if (xfer_refresh_due()) {
      show_progress(window, size, remaining, size - remaining, start);
      ui_pump();
    }
  }
  if (ok) show_progress(window, size, 0, size, start);
  free(buffer);
  return ok;
}

// The target's folder: the path up to its last separator.
void folder_of(const char* target, char* out, size_t capacity) {
  snprintf(out, capacity, "%s", target);
  char* cut = nullptr;
  for (char* p = out; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p;
  if (cut) *cut = '\0';
}

bool stored(UiWindow window, CallRecord* call, const char* target, const char* temporary) {
  if (sys_replace_file(temporary, target)) return true;
  remove(temporary);
  net_close(&call->sock);
  alertf(window, 0, "Vesk File", "FAILED replacing file\n%s\nThe file there was left as it was.", target);
  return false;
}

}  // namespace

bool receive_file(UiWindow window, CallRecord* call, NetReader* ahead, const char* target, uint32_t size) {
  if (!make_path(target, 1)) {
    const int error = errno;
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED creating directory\n%s\n%s", target, strerror(error));
    return false;
  }
  char folder[TARGET_PATH_MAX + 1];
  folder_of(target, folder, sizeof folder);
  char temporary[TARGET_PATH_MAX + 16];
  if (!xfer_temp_file(folder, temporary, sizeof temporary)) {
    const int error = errno;
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED to create file\n%s\n%s", folder, strerror(error));
    return false;
  }
  FILE* file = fopen(temporary, "wb");
  if (!file) {
    const int error = errno;
    remove(temporary);
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED to create file\n%s\n%s", temporary, strerror(error));
    return false;
  }
  setvbuf(file, nullptr, _IOFBF, FILE_BUFFER);
  bool ok = receive_data(window, call, ahead, target, size, file);
  // A full disk may only show when the last buffer is written out.
  if (fclose(file) != 0 && ok) {
    const int error = errno;
    net_close(&call->sock);
    alertf(window, 0, "Vesk File", "FAILED writing file\n%s\n%s", target, strerror(error));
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
    remove(temporary);
    return false;
  }
  return stored(window, call, target, temporary);
}
