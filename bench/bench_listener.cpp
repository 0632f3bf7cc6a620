// 200 callers at once against one listener: greetings per second, the peak
// number of threads and the peak memory of the process. Every caller must
// get its greeting; the run says how many did.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "calls/answer.h"
#include "calls/listener.h"
#include "calls/net.h"
#include "calls/net_reader.h"
#include "core/settings.h"
#include "platform/sock.h"

namespace {

// Starts the real listener inside this process and lets rounds of caller threads connect to it
// over loopback. A sampler thread meanwhile records the highest thread counts, which therefore
// include the callers themselves. Between rounds main waits for the answering threads to finish,
// and the exit code is zero only if no caller missed its greeting.
constexpr int CALLERS = 200;
constexpr int ROUNDS = 3;
constexpr int CALLER_LIMIT_S = 30;

// The key must include its colon and stand at the start of a line. atol then skips the blanks and
// stops at the unit, so "VmHWM:  5120 kB" yields 5120. Without a matching line the result is -1.
long status_value(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return atol(line.c_str() + n);
  return -1;
}

CallAddress loopback_address(uint16_t port) {
  CallAddress a;
  memset(&a, 0, sizeof a);
  a.family = 2;
  sock_parse_dotted("127.0.0.1", &a.address);
  unsigned char* p = reinterpret_cast<unsigned char*>(&a.port);
  p[0] = static_cast<unsigned char>(port >> 8);
  p[1] = static_cast<unsigned char>(port & 0xff);
  return a;
}

// One caller: connect, read the greeting, ask for nothing the callee serves.
bool call_once(uint16_t port) {
  int32_t s = sock_stream();
  if (s == -1) return false;
  CallAddress to = loopback_address(port);
  bool greeted = false;
  if (sock_connect_start(s, &to) == 0) {
    static const NetLineRule GREETING_LINE = {NET_END_LF, NET_LONG_DROP, false};
    NetReader reader;
    net_reader_init(&reader, &s, true);
    char line[1024];
    int n = 0;
    net_reader_line(&reader, GREETING_LINE, line, sizeof line, &n, net_deadline(CALLER_LIMIT_S), false);
    greeted = n > 0 && strncmp(line, "Veskd 0002 ", 11) == 0;
    if (s != -1) {
      active_calls += 1;  // net_close counts the call off again
      net_send_text(&s, "Veskc 0002 8000 bench\r\n");
    }
  }
  if (s != -1) sock_shutdown_close(s);
  return greeted;
}

struct Round {
  double seconds;
  int greeted;
};

// Callers are created first and held at a gate, so the time excludes starting them. They capture
// this function's locals by reference, which is why all are joined before it returns.
Round run_round(uint16_t port) {
  std::mutex lock;
  std::condition_variable start_signal;
  bool go = false;
  std::atomic<int> greeted{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < CALLERS; ++i)
    callers.emplace_back([&] {
      {
        std::unique_lock<std::mutex> g(lock);
        // The condition is tested under the lock, so a thread that arrives after the signal sees
        // go already set and does not wait.
        start_signal.wait(g, [&] { return go; });
      }
      if (call_once(port)) greeted += 1;
    });
  auto begin = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> g(lock);
    go = true;
  }
  start_signal.notify_all();
  for (auto& t : callers) t.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return Round{seconds, greeted.load()};
}

}  // namespace

int main() {
  settings_defaults();
  MesgFil[0] = '\0';
  LogsFil[0] = '\0';
  // With port 0 the system picks a free one. The loop below polls for up to 5 s until the listener
  // reports it.
  listen_port = 0;
  if (call_listener_start() != 0) {
    fprintf(stderr, "listener did not start\n");
    return 1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (call_listener_port() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint16_t port = call_listener_port();
  if (!port) {
    fprintf(stderr, "listener did not bind\n");
    return 1;
  }

  std::atomic<bool> sampling{true};
  std::atomic<long> peak_threads{0};
  std::atomic<int> peak_answering{0};
  std::thread sampler([&] {
    while (sampling) {
      long t = status_value("Threads:");
      // Only this thread writes the peaks, so a separate test and store lose nothing. A peak
      // shorter than the 1 ms pause can be missed.
      if (t > peak_threads) peak_threads = t;
      int a = answer_threads_running();
      if (a > peak_answering) peak_answering = a;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  int missing = 0;
  printf("bench_listener: %d concurrent callers per round, %d rounds\n", CALLERS, ROUNDS);
  for (int r = 1; r <= ROUNDS; ++r) {
    Round round = run_round(port);
    missing += CALLERS - round.greeted;
    printf("  round %d: %d/%d greeted in %.3f s = %.0f greetings/s\n", r, round.greeted, CALLERS, round.seconds,
           round.greeted / round.seconds);
    // Gives answering threads up to 30 s to end, so that one round's leftovers do not add to the
    // next round's peak.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answer_threads_running() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sampling = false;
  sampler.join();
  call_listener_stop(5000);

  printf("  peak threads in the process: %ld (callers included; answering threads at once: %d)\n", peak_threads.load(),
         peak_answering.load());
  // VmHWM is the kernel's own high-water mark, so one reading at the end is enough.
  printf("  peak resident memory: %ld kB\n", status_value("VmHWM:"));
  printf("  callers without a greeting: %d\n", missing);
  return missing == 0 ? 0 : 1;
}
