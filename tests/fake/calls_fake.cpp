// Scripted stand-ins for the answering side's windows (see calls_fake.h).
#include "tests/fake/calls_fake.h"

#include <cstdlib>
#include <mutex>

#include "calls/answer_port.h"
#include "tests/fake/ui_fake.h"

namespace calls_fake {
namespace {
// Plays the answering side's windows for tests: each port function records an event, then returns
// a scripted result, runs a hook the test installed, or both. The hooks get the live call record,
// so a test can act as the user inside the call. Both hooks are shared between threads and are
// read or replaced only under this lock.
std::mutex lock;
std::function<void(CallRecord*)> chat_hook;
std::function<void(CallRecord*)> files_hook;

// Copies the hook under the lock and lets the caller run the copy after release. The mutex is not
// recursive, so a hook run under it would deadlock on calling reset or on_chat.
std::function<void(CallRecord*)> hook_of(const std::function<void(CallRecord*)>& h) {
  std::lock_guard<std::mutex> g(lock);
  return h;
}
}  // namespace

void reset() {
  std::lock_guard<std::mutex> g(lock);
  chat_hook = nullptr;
  files_hook = nullptr;
}

void on_chat(std::function<void(CallRecord*)> hook) {
  std::lock_guard<std::mutex> g(lock);
  chat_hook = std::move(hook);
}

void on_files(std::function<void(CallRecord*)> hook) {
  std::lock_guard<std::mutex> g(lock);
  files_hook = std::move(hook);
}

}  // namespace calls_fake

int incoming_call_dialog(CallRecord* record) {
  ui_fake::record("incoming_call_dialog", record->answ, record->call);
  return static_cast<int>(ui_fake::next_answer("incoming_call_dialog", ANSWER_DENY));
}

int chat_window_run(CallRecord* record) {
  ui_fake::record("chat_window_run", record->answ, record->call, static_cast<long>(record->opts));
  int result = static_cast<int>(ui_fake::next_answer("chat_window_run", 0));
  // A nonzero scripted result stands for a window that failed to run, so the chat hook is skipped.
  if (result == 0) {
    auto hook = calls_fake::hook_of(calls_fake::chat_hook);
    if (hook) hook(record);
  }
  return result;
}

void file_receive_run(CallRecord* record) {
  ui_fake::record("file_receive_run", record->answ, record->call, static_cast<long>(record->opts));
  auto hook = calls_fake::hook_of(calls_fake::files_hook);
  if (hook) hook(record);
}

bool popnote_handoff(CallRecord* record) {
  // What the main thread does with command 32771: show the note, take the text.
  char* note = __atomic_exchange_n(&record->mesg, static_cast<char*>(nullptr), __ATOMIC_ACQ_REL);
  ui_fake::record("popnote", record->call, note ? note : "", static_cast<long>(record->opts));
  // The exchange left null in the record, so this pointer is the only one left to free; free
  // accepts null when there was no note.
  free(note);
  return static_cast<int>(ui_fake::next_answer("popnote_handoff", 1)) != 0;
}

void answer_show_messages(int how) { ui_fake::record("answer_show_messages", "", "", how); }

void process_trim_memory() { ui_fake::record("process_trim_memory", "", ""); }
