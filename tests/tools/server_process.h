// What the program tests of the race server share: programs started in the
// background with their output in a file, a UDP sender on loopback, and the
// hostile datagrams of the flood tests.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/net_packet.h"
#include "test_util.h"

extern char** environ;

// A program started in the background, its output in a file.
struct Process {
  pid_t pid = -1;
  std::string out;
  int status = -1;
  // env: NAME=VALUE entries that replace the test's own (NAME= alone removes one).
  Process(const std::vector<std::string>& args, const std::string& output, const std::vector<std::string>& env = {})
      : out(output) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      bool replaced = false;
      for (const std::string& r : env) replaced |= v.compare(0, r.find('=') + 1, r, 0, r.find('=') + 1) == 0;
      if (!replaced) vars.push_back(v);
    }
    for (const std::string& r : env)
      if (r.back() != '=') vars.push_back(r);
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Process() {
    if (pid > 0 && status < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool alive() const { return pid > 0 && status < 0 && kill(pid, 0) == 0; }
  // Waits at most seconds for the end; the exit status, or -1.
  int wait(double seconds) {
    for (double t = 0; t < seconds && status < 0; t += 0.05) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }
  std::string output() const { return read_file(out); }
  // Waits until the output holds a text.
  bool wait_for(const std::string& text, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  long rss_kb() const {
    std::string status_text = read_file("/proc/" + std::to_string(pid) + "/status");
    std::smatch m;
    if (!std::regex_search(status_text, m, std::regex("VmRSS:\\s+(\\d+) kB"))) return -1;
    return std::stol(m[1]);
  }
};

struct Udp {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  explicit Udp(int port) {
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Udp() { close(fd); }
  void send(const std::vector<uint8_t>& b) {
    sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  std::vector<uint8_t> receive() {
    std::vector<uint8_t> b(2048);
    ssize_t n = recv(fd, b.data(), b.size(), 0);
    b.resize(n > 0 ? size_t(n) : 0);
    return b;
  }
};

// Datagrams a hostile sender might make: random bytes, and the given packet
// kinds with random fields (a slot 0..160 after the kind) cut at random
// lengths. Kinds in `spared` are never made: a client must take a Disconnect,
// a Refusal or a Restart from whoever sends it, so a flood of those would only
// show that it does.
inline std::vector<uint8_t> hostile_datagram(std::mt19937& random, const std::vector<uint8_t>& kinds,
                                             const std::set<int>& spared = {}) {
  std::uniform_int_distribution<int> length(0, 1100), byte(0, 255);
  std::vector<uint8_t> b(size_t(length(random)));
  for (uint8_t& v : b) v = uint8_t(byte(random));
  if (!b.empty() && !kinds.empty() && random() % 4 != 0) {
    b[0] = kinds[random() % kinds.size()];
    if (b.size() > 5 && random() % 2) net_put_u32(b.data() + 1, uint32_t(random() % 161));
    if (b.size() > 21 && random() % 2) b.resize(size_t(random() % 70));
  }
  if (!b.empty() && spared.count(b[0])) b[0] = 200;
  return b;
}

// The client packet kinds, and the server packet kinds.
inline const std::vector<uint8_t> client_kinds = {0, 3, 5, 7, 9, 11, 13, 14, 15, 17, 18};
inline const std::vector<uint8_t> server_kinds = {1, 2, 4, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 25};
