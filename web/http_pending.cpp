// Stand-in for the web listener until the web server is built: reports the
// listener as started and serves nothing.
#include "web/http.h"

int http_listener_start() { return 0; }
