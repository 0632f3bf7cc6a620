// A file list of 100,000 entries over loopback, read the way the receiving
// side reads it (line by line, CR LF taken off), once through the line
// reader and once a byte per receive as lines used to be read. Prints the
// time and the receives of each and the ratio between them.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "calls/net.h"
#include "calls/net_reader.h"
#include "filexfer/xfer_wire.h"
#include "platform/sock.h"
#include "tests/unit/test_net_loopback.h"

namespace {

constexpr uint32_t ENTRIES = 100000;
constexpr int LINE_ROOM = XFER_LINE_MAX + 1;

std::string make_list() {
  std::string list;
  char line[512];
  int n = xfer_format_count(line, sizeof line, ENTRIES);
  list.append(line, static_cast<size_t>(n));
  for (uint32_t i = 1; i <= ENTRIES; ++i) {
    std::string path =
        "C:\\Users\\pat\\Pictures\\holiday " + std::to_string(i / 100) + "\\img_" + std::to_string(i) + ".jpg";
    n = xfer_format_entry(line, sizeof line, i, i * 7, path.c_str());
    list.append(line, static_cast<size_t>(n));
  }
  list += XFER_END_MARK;
  return list;
}

struct Run {
  double seconds = 0;
  long long receives = 0;
  uint32_t lines = 0;
};

// How lines were read before: wait, then one byte per receive until the LF.
int line_by_bytes(int32_t sock, char* line, int room, long long* receives) {
  int count = 0;
  for (;;) {
    if (sock_wait_readable(sock, 5000) != 1) return -1;
    const int n = sock_recv(sock, line + count, 1);
    *receives += 1;
    if (n <= 0) return -1;
    if (line[count++] == '\n') break;
    if (count >= room) count = 0;
  }
  --count;
  if (count > 0 && line[count - 1] == '\r') --count;
  line[count] = '\0';
  return count;
}

int line_by_reader(NetReader* reader, char* line, int room) {
  static const NetLineRule LIST_LINE = {NET_END_LF, NET_LONG_DROP, true};
  int length = 0;
  if (net_reader_line(reader, LIST_LINE, line, room + 1, &length, net_deadline(5), false) != NET_LINE_OK) return -1;
  return length;
}

template <typename ReadLine>
Run read_list(const std::string& list, ReadLine read_line, long long* receives) {
  loopback::Pair pair;
  Run run;
  if (!pair.ok()) return run;
  std::thread sender([&] { loopback::send_text(pair.peer, list); });
  static char line[LINE_ROOM + 1];
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (read_line(pair.ours, line) < 0) break;
    run.lines += 1;
    if (line[0] == '.' && line[1] == '\0') break;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.receives = *receives;
  sender.join();
  return run;
}

void show(const char* name, const Run& run) {
  printf("  %-22s %8u lines  %9lld receives  %8.3f s\n", name, run.lines, run.receives, run.seconds);
}

}  // namespace

int main() {
  sock_startup();
  const std::string list = make_list();
  printf("bench_file_list: %u entries, %zu bytes\n", ENTRIES, list.size());

  long long byte_receives = 0;
  const Run bytes = read_list(
      list, [&](int32_t sock, char* line) { return line_by_bytes(sock, line, LINE_ROOM - 1, &byte_receives); },
      &byte_receives);
  NetReader reader;
  long long unused = 0;
  int32_t reader_sock = -1;
  const Run buffered = read_list(
      list,
      [&](int32_t sock, char* line) {
        if (reader_sock != sock) {
          reader_sock = sock;
          net_reader_init(&reader, &reader_sock, false);
        }
        const int n = line_by_reader(&reader, line, LINE_ROOM - 1);
        unused = reader.receives;
        return n;
      },
      &unused);

  show("a byte per receive", bytes);
  show("line reader", buffered);
  if (buffered.seconds > 0 && buffered.receives > 0)
    printf("  ratio: %.0fx fewer receives, %.1fx less time\n",
           static_cast<double>(bytes.receives) / static_cast<double>(buffered.receives),
           bytes.seconds / buffered.seconds);
  sock_cleanup();
  return bytes.lines == buffered.lines && buffered.lines == ENTRIES + 2 ? 0 : 1;
}
