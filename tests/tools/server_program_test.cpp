// lr-server as a program on loopback: lr-netload's clients join and race,
// the status line comes every 10 s, SIGTERM ends it cleanly; and 100,000
// random and truncated datagrams neither stop it nor make it grow.
#include <gtest/gtest.h>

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
#include <string>
#include <thread>
#include <vector>

#include "net/net_packet.h"
#include "server_data.h"

extern char** environ;

namespace {

// A program started in the background, its output in a file.
struct Process {
  pid_t pid = -1;
  std::string out;
  int status = -1;
  Process(const std::vector<std::string>& args, const std::string& output) : out(output) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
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

struct ServerProgram : ::testing::Test {
  static inline TempDir* data = nullptr;
  static inline std::string demo;
  static void SetUpTestSuite() {
    ASSERT_TRUE(server_test_data(data));
    // A short recorded race for the load clients to replay.
    demo = data->path + "/load.lrdemo";
    CommandRun sim = run_command(std::string(LR_SIM_BIN) + " --riders 2 --seconds 20 --record-to '" + demo + "' 2>&1");
    ASSERT_EQ(sim.status, 0) << sim.out;
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  TempDir work;
  // A port for this run (tests may run side by side).
  int port = 20000 + int(getpid() % 20000);

  std::vector<std::string> server_args(const std::vector<std::string>& extra) {
    std::vector<std::string> a = {LR_SERVER_BIN, "--port", std::to_string(port), "--results", work / "results",
                                  "--files", work / "files"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  std::vector<std::string> netload_args(int clients, double seconds) {
    return {LR_NETLOAD_BIN, "--clients", std::to_string(clients), "--server", "127.0.0.1:" + std::to_string(port),
            "--demo", demo, "--seconds", std::to_string(seconds)};
  }
};

TEST_F(ServerProgram, LoadClientsRaceTheStatusLineComesAndSigtermEndsIt) {
  Process server(server_args({}), work / "server.log");
  ASSERT_TRUE(server.wait_for("serving on port", 30)) << server.output();
  Process load(netload_args(3, 14), work / "load.log");
  ASSERT_EQ(load.wait(60), 0) << load.output() << server.output();
  EXPECT_NE(load.output().find("3 racing (3 riding)"), std::string::npos) << load.output();
  std::string log = server.output();
  EXPECT_NE(log.find("race 1 on tracks/claypit"), std::string::npos) << log;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("clients 3, packets in (\\d+) out (\\d+), bytes/s in (\\d+) out (\\d+)")))
      << log;
  EXPECT_GT(std::stol(m[1]), 500);
  EXPECT_GT(std::stol(m[4]), 1000);
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(20), 0);
  EXPECT_NE(server.output().find("stopping (signal 15)"), std::string::npos);
}

// Datagrams a hostile sender might make: random bytes, and real packet
// kinds with random fields cut at random lengths.
std::vector<uint8_t> hostile(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, 1100), byte(0, 255);
  std::vector<uint8_t> b(size_t(length(random)));
  for (uint8_t& v : b) v = uint8_t(byte(random));
  static const uint8_t kinds[] = {0, 3, 5, 7, 9, 11, 13, 14, 15, 17, 18};
  if (!b.empty() && random() % 4 != 0) {
    b[0] = kinds[random() % sizeof kinds];
    if (b.size() > 5 && random() % 2) net_put_u32(b.data() + 1, uint32_t(random() % 161));
    if (b.size() > 21 && random() % 2) b.resize(size_t(random() % 70));
  }
  return b;
}

TEST_F(ServerProgram, AHundredThousandHostileDatagramsNeitherStopNorGrowTheServer) {
  Process server(server_args({"--robots", "1"}), work / "server.log");
  ASSERT_TRUE(server.wait_for("serving on port", 30)) << server.output();
  // A load client races through it all.
  Process load(netload_args(1, 25), work / "load.log");
  ASSERT_TRUE(server.wait_for("race 1 on", 30)) << server.output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long before = server.rss_kb();
  ASSERT_GT(before, 0);
  std::mt19937 random(28);
  {
    Udp flood(port);
    for (int i = 0; i < 100000; ++i) {
      flood.send(hostile(random));
      if (i % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(server.alive()) << server.output();
  long after = server.rss_kb();
  EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
  // It still serves: a new Contact is welcomed.
  Udp fresh(port);
  std::vector<uint8_t> contact(21, 0);
  net_put_u32(contact.data() + 9, NET_CLIENT_PROTOCOL);
  std::vector<uint8_t> reply;
  for (int i = 0; i < 10 && reply.empty(); ++i) {
    fresh.send(contact);
    reply = fresh.receive();
  }
  ASSERT_EQ(reply.size(), 13u);
  EXPECT_EQ(reply[0], NET_S_WELCOME);
  EXPECT_EQ(load.wait(60), 0) << load.output() << server.output();
  EXPECT_NE(load.output().find("1 racing"), std::string::npos) << load.output();
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(20), 0) << server.output();
  std::smatch m;
  std::string log = server.output();
  EXPECT_TRUE(std::regex_search(log, m, std::regex("dropped ([1-9][0-9]*)"))) << log;
}

}  // namespace
