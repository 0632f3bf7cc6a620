// The floor for the messages benchmark: the plainest thread-per-connection
// taker of messages a Windows program can be. It accepts, gives each
// connection a thread of its own, greets, reads the call line, prompts for
// the body, reads it to the lone dot and answers with a fixed OK; nothing is
// stored. Usage: bare_message.exe PORT
#include <cstdlib>
#include <cstring>

#include "thread_per_connection.h"

namespace {

bool say(SOCKET c, const char* text) { return send(c, text, static_cast<int>(strlen(text)), 0) > 0; }

DWORD WINAPI answer(void* p) {
  SOCKET c = reinterpret_cast<SOCKET>(p);
  char piece[4096];
  char tail[5] = {0};
  bool prompted = false;
  if (say(c, "Veskd 0002 81bf Vesk\r\n")) {
    for (;;) {
      int n = recv(c, piece, sizeof piece, 0);
      if (n <= 0) break;
      bool done = false;
      for (int i = 0; i < n && !done; ++i) {
        memmove(tail, tail + 1, 4);
        tail[4] = piece[i];
        if (!prompted && piece[i] == '\n') {
          prompted = say(c, "Veskd: send your message now, use '.' alone on a line to end.\r\n");
          memset(tail, 0, sizeof tail);
          tail[4] = '\n';
        } else if (prompted && memcmp(tail + 1, "\n.\r\n", 4) == 0) {
          done = true;
        }
      }
      if (done) {
        say(c, "Veskd: message received OK.\r\n");
        break;
      }
    }
  }
  closesocket(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return thread_per_connection(argc, argv, answer, INADDR_LOOPBACK); }
