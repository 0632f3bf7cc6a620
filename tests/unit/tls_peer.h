// The TLS peer of the tests: tests/e2e/tls_peer.py run as a child process,
// the certificates it makes, and a session over a loopback connection to it.
#pragma once
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/unit/test_net_loopback.h"

extern char** environ;

namespace tlstest {

inline std::string peer_script() { return std::string(VESK_SOURCE_DIR) + "/tests/e2e/tls_peer.py"; }

// Runs a command to its end; its exit status, or -1.
inline int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The test certificates, made once per test process; the test authority
// becomes the trusted roots of OpenSSL's default paths (SSL_CERT_FILE).
class Certs {
 public:
  Certs() {
    made_ = run({"python3", peer_script(), "certs", scratch_.path}) == 0;
    if (made_) setenv("SSL_CERT_FILE", file("ca.pem").c_str(), 1);
  }
  bool ok() const { return made_; }
  std::string file(const std::string& name) const { return scratch_.file(name); }
  // openssl's SHA-256 fingerprint of NAME.pem, "AB:CD:...".
  std::string fingerprint(const std::string& name) const {
    std::ifstream in(file(name + ".sha256"));
    std::string line;
    std::getline(in, line);
    return line;
  }

 private:
  loopback::Scratch scratch_;
  bool made_ = false;
};

// A running tls_peer.py server, ended by its pid.
class Server {
 public:
  Server(const Certs& certs, const std::string& name, const std::string& mode = "")
      : Server(serve_args(certs, name, mode)) {}
  // Any server script that prints its port on its first line (python3 ARGS...).
  explicit Server(std::vector<std::string> args) {
    args.insert(args.begin(), "python3");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    port_ = pid_ > 0 ? read_port(out[0]) : 0;
    close(out[0]);
  }
  ~Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  uint16_t port() const { return port_; }

 private:
  static std::vector<std::string> serve_args(const Certs& certs, const std::string& name, const std::string& mode) {
    std::vector<std::string> args = {peer_script(), "serve", certs.file(name + ".pem"), certs.file(name + ".key")};
    if (!mode.empty()) args.push_back(mode);
    return args;
  }
  // The first line the server prints, within 20 s.
  static uint16_t read_port(int fd) {
    std::string line;
    char c;
    pollfd p = {fd, POLLIN, 0};
    while (line.size() < 8 && poll(&p, 1, 20000) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    return static_cast<uint16_t>(atoi(line.c_str()));
  }
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace tlstest
