// lr-server's live timing under watchers: a race of 40 riders (39 robots and
// one lr-netload client) with the web pages on, and the server's CPU time
// read from /proc over windows of race without and with 200 watchers, each
// asking for /live.json twice a second on a connection of its own from an
// address of its own (127.0.0.2 and on, so that the per-address allowance
// is each watcher's). The windows alternate so that the race's own load,
// which changes as the field spreads out, weighs on both alike. The target:
// the watchers cost under 5% of one core.
//
//   build/bench/live_timing_bench [--watchers N] [--window S] [--rounds N] [--robots N]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

namespace {


// One GET of /live.json from a source address; the status code, or 0 when
// the exchange failed. Bytes of the answer into *bytes.
int get_live(uint32_t source, int port, size_t* bytes) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in from{}, to{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(source);
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const char request[] = "GET /live.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (send(fd, request, sizeof request - 1, 0) == ssize_t(sizeof request - 1)) {
      std::string answer;
      char buffer[16384];
      ssize_t n;
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, size_t(n));
      if (answer.size() > 12 && answer.compare(0, 5, "HTTP/") == 0) status = atoi(answer.c_str() + 9);
      *bytes = answer.size();
    }
  }
  close(fd);
  return status;
}

struct Tally {
  std::atomic<long> ok{0}, refused{0}, failed{0}, bytes{0};
};

// Watchers first .. first + count - 1, each polling twice a second (their
// phases spread over the half second) while `on` holds.
void watch(int first, int count, int watchers, int port, const std::atomic<bool>& on, Tally& tally) {
  std::vector<double> due(static_cast<size_t>(count), 0.0);
  double t0 = now();
  for (int i = 0; i < count; ++i) due[size_t(i)] = t0 + 0.5 * double(first + i) / watchers;
  while (on) {
    size_t next = size_t(std::min_element(due.begin(), due.end()) - due.begin());
    double wait = due[next] - now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.05)));
    if (now() < due[next]) continue;
    size_t bytes = 0;
    int status = get_live(0x7f000002u + uint32_t(first) + uint32_t(next), port, &bytes);
    if (status == 200) ++tally.ok;
    else if (status == 429) ++tally.refused;
    else ++tally.failed;
    tally.bytes += long(bytes);
    due[next] += 0.5;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int watchers = 200, robots = 39, rounds = 2;
  double window = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--watchers") watchers = std::max(1, atoi(argv[i + 1]));
    else if (a == "--window") window = std::max(1.0, atof(argv[i + 1]));
    else if (a == "--rounds") rounds = std::max(1, atoi(argv[i + 1]));
    else if (a == "--robots") robots = atoi(argv[i + 1]);
  }
  if (!getenv("LR_HOME")) setenv("LR_HOME", LR_BUILD_DIR "/gamedata", 1);
  char folder[] = "/tmp/lrlive-XXXXXX";
  std::string work = mkdtemp(folder);
  setenv("XDG_DATA_HOME", (work + "/xdg").c_str(), 1);
  std::string demo = work + "/load.lrdemo";
  std::string sim = std::string(LR_BUILD_DIR "/lr-sim --riders 2 --seconds 30 --quiet --record-to '") + demo +
                    "' > /dev/null 2>&1";
  if (system(sim.c_str()) != 0) {
    fprintf(stderr, "live_timing_bench: lr-sim could not record a race (is the game data at %s?)\n", getenv("LR_HOME"));
    return 1;
  }
  int port = 21000 + getpid() % 9000, http = port + 1;
  std::string server_log = work + "/server.log", load_log = work + "/load.log";
  pid_t server = start({LR_BUILD_DIR "/lr-server", "--port", std::to_string(port), "--robots", std::to_string(robots),
                        "--laps", "20", "--results", work + "/results", "--files", "", "--db", work + "/races.db",
                        "--http", std::to_string(http)},
                       server_log);
  if (server < 0 || !wait_for(server_log, std::regex("live timing on"), 30)) {
    fprintf(stderr, "live_timing_bench: lr-server did not start:\n%s", slurp(server_log).c_str());
    return 1;
  }
  double total = 2 * rounds * window + 60;
  pid_t load = start({LR_BUILD_DIR "/lr-netload", "--clients", "1", "--server", "127.0.0.1:" + std::to_string(port),
                      "--demo", demo, "--seconds", std::to_string(total), "--quiet"},
                     load_log);
  if (!wait_for(server_log, std::regex("race 1 on .*40 riders"), 40)) {
    fprintf(stderr, "live_timing_bench: no race of 40 riders:\n%s", slurp(server_log).c_str());
    kill(load, SIGTERM);
    kill(server, SIGTERM);
    return 1;
  }
  // Past the gate drop and the first bends, where the robots bunch up most.
  std::this_thread::sleep_for(std::chrono::seconds(15));

  double idle_cpu = 0, idle_time = 0, busy_cpu = 0, busy_time = 0;
  Tally tally;
  for (int round = 0; round < rounds; ++round) {
    double t0 = now(), c0 = cpu_seconds(server);
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    idle_cpu += cpu_seconds(server) - c0;
    idle_time += now() - t0;

    std::atomic<bool> on{true};
    std::vector<std::thread> threads;
    const int per_thread = 25;
    for (int first = 0; first < watchers; first += per_thread)
      threads.emplace_back(watch, first, std::min(per_thread, watchers - first), watchers, http, std::cref(on),
                           std::ref(tally));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // every watcher has started
    t0 = now();
    c0 = cpu_seconds(server);
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    busy_cpu += cpu_seconds(server) - c0;
    busy_time += now() - t0;
    on = false;
    for (std::thread& t : threads) t.join();
  }
  kill(load, SIGTERM);
  waitpid(load, nullptr, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  double idle = idle_cpu / idle_time, busy = busy_cpu / busy_time;
  long answered = tally.ok + tally.refused + tally.failed;
  printf("lr-server, race of %d riders, %d windows of %.0f s each way:\n", robots + 1, rounds, window);
  printf("  without watchers: %.1f%% of one core\n", 100 * idle);
  printf("  with %d watchers polling /live.json twice a second: %.1f%% of one core\n", watchers, 100 * busy);
  printf("  requests: %ld answered 200, %ld refused (429), %ld failed; %.0f requests/s, %.0f bytes each\n",
         long(tally.ok), long(tally.refused), long(tally.failed), double(answered) / (busy_time + 1.2 * rounds),
         answered ? double(tally.bytes) / double(answered) : 0.0);
  printf("  the watchers cost %.1f%% of one core; target under 5%%: %s\n", 100 * (busy - idle),
         busy - idle < 0.05 ? "met" : "NOT met");
  std::string cleanup = "rm -rf '" + work + "'";
  if (system(cleanup.c_str()) != 0) {
  }
  return 0;
}
