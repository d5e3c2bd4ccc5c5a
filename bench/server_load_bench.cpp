// lr-server under load on loopback: lr-netload connects 160 clients (or
// --clients N) that race recorded states at the real rate; once they race,
// the server's CPU time is read from /proc over a window of race time and
// printed per second of race, with the bytes a second it sends and takes
// (from its own status lines). The target is under 10% of one core.
//
//   build/bench/server_load_bench [--clients N] [--seconds S] [--robots N] [--demo FILE]
//
// The game data is LR_HOME, else build/gamedata; without --demo a short
// race of two robots is recorded first with lr-sim.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_process.h"

using namespace bench;

int main(int argc, char** argv) {
  int clients = 160, robots = 0;
  double seconds = 30;
  std::string demo;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--clients") clients = atoi(argv[i + 1]);
    else if (a == "--seconds") seconds = atof(argv[i + 1]);
    else if (a == "--robots") robots = atoi(argv[i + 1]);
    else if (a == "--demo") demo = argv[i + 1];
  }
  if (!getenv("LR_HOME")) setenv("LR_HOME", LR_BUILD_DIR "/gamedata", 1);
  char folder[] = "/tmp/lrbench-XXXXXX";
  std::string work = mkdtemp(folder);
  setenv("XDG_DATA_HOME", (work + "/xdg").c_str(), 1);
  if (demo.empty()) {
    demo = work + "/load.lrdemo";
    std::string sim = std::string(LR_BUILD_DIR "/lr-sim --riders 2 --seconds 30 --quiet --record-to '") + demo +
                      "' > /dev/null 2>&1";
    if (system(sim.c_str()) != 0) {
      fprintf(stderr, "server_load_bench: lr-sim could not record a race (is the game data at %s?)\n",
              getenv("LR_HOME"));
      return 1;
    }
  }
  std::string port = std::to_string(21000 + getpid() % 9000);
  std::string server_log = work + "/server.log", load_log = work + "/load.log";
  pid_t server = start({LR_BUILD_DIR "/lr-server", "--port", port, "--robots", std::to_string(robots), "--results",
                        work + "/results", "--files", ""},
                       server_log);
  if (server < 0 || !wait_for(server_log, std::regex("serving on port"), 30)) {
    fprintf(stderr, "server_load_bench: lr-server did not start:\n%s", slurp(server_log).c_str());
    return 1;
  }
  double run = seconds + 40;
  pid_t load = start({LR_BUILD_DIR "/lr-netload", "--clients", std::to_string(clients), "--server", "127.0.0.1:" + port,
                      "--demo", demo, "--seconds", std::to_string(run)},
                     load_log);
  // The clients are racing once a status line counts them all.
  if (!wait_for(server_log, std::regex("clients " + std::to_string(clients) + ", "), 40)) {
    fprintf(stderr, "server_load_bench: the clients did not all join:\n%s", slurp(server_log).c_str());
    kill(load, SIGTERM);
    kill(server, SIGTERM);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double t0 = now(), c0 = cpu_seconds(server);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  double t1 = now(), c1 = cpu_seconds(server);
  kill(load, SIGTERM);
  waitpid(load, nullptr, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  // The status lines of the window: bytes a second out and in, averaged.
  std::string log = slurp(server_log);
  std::regex line("clients (\\d+), packets in (\\d+) out (\\d+), bytes/s in (\\d+) out (\\d+)");
  double out = 0, in = 0, packets_out = 0;
  int lines = 0;
  for (std::sregex_iterator i(log.begin(), log.end(), line), end; i != end; ++i) {
    if (std::stoi((*i)[1]) != clients) continue;
    in += std::stod((*i)[4]);
    out += std::stod((*i)[5]);
    packets_out += std::stod((*i)[3]) / 10;
    ++lines;
  }
  if (lines) in /= lines, out /= lines, packets_out /= lines;
  double per_second = (c1 - c0) / (t1 - t0);
  printf("lr-server, %d clients, %d robots, %.0f s of race: CPU %.4f s per second of race (%.1f%% of one core)\n",
         clients, robots, t1 - t0, per_second, 100 * per_second);
  printf("  out %.0f bytes/s (%.0f datagrams/s), in %.0f bytes/s (from %d status lines)\n", out, packets_out, in,
         lines);
  printf("  target: under 10%% of one core: %s\n", per_second < 0.10 ? "met" : "NOT met");
  std::string cleanup = "rm -rf '" + work + "'";
  if (system(cleanup.c_str()) != 0) {
  }
  return 0;
}
