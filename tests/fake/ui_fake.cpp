/*
 * Keeps an event log, a queue of scripted results per call name and one pump hook, all shared
 * between threads under one lock. Calls append to the log through record() and draw results
 * through next_answer(), while tests query copies or matches. The log grows until reset(), so
 * start each run with it.
 */
#include "tests/fake/ui_fake.h"

#include <deque>
#include <map>
#include <mutex>

namespace ui_fake {
namespace {
std::recursive_mutex lock;
std::vector<Event> log;
std::map<std::string, std::deque<long>> scripted;
std::function<void()> pump_hook;
}  // namespace

void reset() {
  std::lock_guard<std::recursive_mutex> g(lock);
  log.clear();
  scripted.clear();
  pump_hook = nullptr;
}

std::vector<Event> events() {
  std::lock_guard<std::recursive_mutex> g(lock);
  // Returns a copy, so later record() calls cannot invalidate what the caller iterates over.
  return log;
}

std::vector<Event> events_of(const std::string& what) {
  std::lock_guard<std::recursive_mutex> g(lock);
  std::vector<Event> out;
  for (const auto& e : log)
    if (e.what == what) out.push_back(e);
  return out;
}

void record(const std::string& what, const std::string& caption, const std::string& text, long value) {
  std::lock_guard<std::recursive_mutex> g(lock);
  log.push_back(Event{what, caption, text, value});
}

void answer(const std::string& what, long result) {
  std::lock_guard<std::recursive_mutex> g(lock);
  scripted[what].push_back(result);
}

long next_answer(const std::string& what, long fallback) {
  std::lock_guard<std::recursive_mutex> g(lock);
  auto it = scripted.find(what);
  // A drained queue stays in the map, and front() on it would be undefined. After answers 6 and 7,
  // calls return 6, 7, then the fallback.
  if (it == scripted.end() || it->second.empty()) return fallback;
  long v = it->second.front();
  it->second.pop_front();
  return v;
}

void on_pump(std::function<void()> hook) {
  std::lock_guard<std::recursive_mutex> g(lock);
  pump_hook = std::move(hook);
}

void run_pump_hook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::recursive_mutex> g(lock);
    // Copied so the hook runs unlocked: other threads can still record, and the hook may replace
    // itself through on_pump() while running.
    hook = pump_hook;
  }
  if (hook) hook();
}

bool saw(const std::string& what, const std::string& part) {
  std::lock_guard<std::recursive_mutex> g(lock);
  for (const auto& e : log)
    if (e.what == what &&
        (part.empty() || e.text.find(part) != std::string::npos || e.caption.find(part) != std::string::npos))
      return true;
  return false;
}

size_t count(const std::string& what) {
  std::lock_guard<std::recursive_mutex> g(lock);
  size_t n = 0;
  for (const auto& e : log) n += e.what == what;
  return n;
}

}  // namespace ui_fake
