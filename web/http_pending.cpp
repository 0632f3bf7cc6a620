// Stand-in for the web listener until the web server is built: reports the
// listener as started and serves nothing.
#include "web/http.h"

std::atomic<int> http_state{0};

int http_listener_start() { return 0; }

int http_apply_setting(int) { return 0; }
