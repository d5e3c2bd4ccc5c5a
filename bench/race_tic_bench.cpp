// The cost of the race's whole simulation tic on a real track: 1, 8, 40 and
// 160 robots of a line-up loaded through the headless race that lr-sim runs
// (track loader, race session, robots) onto the starting grid, first
// standing at the gate, then riding after the drop with their auto pilots,
// with the lap timing and the standings in the tic.
//
// usage: race_tic_bench [--track NAME] [--riders N,N,...] [--runs N]
// The game data is the folder named by LR_HOME, else "gamedata" in the build
// folder (make it with `build/lr-gamedata build/gamedata`).
//
// Every figure is a median: each phase is timed in blocks of tics and the
// block times' median is taken (other work on the machine lands in a few
// blocks, not in all of them); with --runs the whole measurement is repeated
// and the median of the runs is printed as well. Wall time and the process's
// CPU time are both shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "sim_race.h"

namespace {

// The phases of one measurement, in tics.
constexpr int SETTLE_TICS = 64;        // on the grid before timing starts
constexpr int BLOCK_TICS = 32;         // tics per timed block
constexpr int GRID_BLOCKS = 12;        // timed blocks standing on the grid
constexpr int ROLL_OUT_TICS = 2 * 128; // riding after the drop before timing starts
constexpr int RIDE_BLOCKS = 16;        // timed blocks riding

// Costs of one phase, per tic.
struct Figure {
  double wall_us = 0;  // median wall time, microseconds
  double cpu_us = 0;   // median CPU time, microseconds
};

// The race as lr-sim loads it by default: robots on their roster bikes with
// the bikes' own tuning, a practice of many laps. The track is read afresh
// every time so that every run starts alike.
bool load(SimRace& s, const std::string& track, int riders) {
  SimRaceRequest q;
  q.track = track;
  q.riders = riders;
  s.loader.force_reload = true;
  return sim_race_load(s, q);
}

void tic(SimRace& s) { race_session_tic(*s.session); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs blocks of tics and gives the median cost of a tic.
Figure timed(SimRace& b, int blocks) {
  std::vector<double> wall, cpu;
  for (int k = 0; k < blocks; ++k) {
    auto w0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    for (int t = 0; t < BLOCK_TICS; ++t) tic(b);
    std::clock_t c1 = std::clock();
    auto w1 = std::chrono::steady_clock::now();
    wall.push_back(std::chrono::duration<double, std::micro>(w1 - w0).count() / BLOCK_TICS);
    cpu.push_back(double(c1 - c0) * 1e6 / CLOCKS_PER_SEC / BLOCK_TICS);
  }
  return Figure{median(wall), median(cpu)};
}

void print(int riders, const char* phase, const Figure& f, const char* note) {
  printf("%7d  %-7s %10.1f %10.0f %10.1f %10.0f  %s\n", riders, phase, f.wall_us,
         f.wall_us > 0 ? 1e6 / f.wall_us : 0.0, f.cpu_us, f.cpu_us > 0 ? 1e6 / f.cpu_us : 0.0, note);
  fflush(stdout);
}

std::vector<int> parse_counts(const char* text) {
  std::vector<int> out;
  for (const char* p = text; *p;) {
    char* end;
    long n = strtol(p, &end, 10);
    if (end == p || n < 1 || n > SIM_SLOTS) return {};
    out.push_back(int(n));
    p = *end == ',' ? end + 1 : end;
    if (*end && *end != ',') return {};
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string track = "tracks/claypit";
  std::vector<int> counts = {1, 8, 40, 160};
  int runs = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--track" && i + 1 < argc) {
      track = argv[++i];
    } else if (a == "--riders" && i + 1 < argc) {
      counts = parse_counts(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = atoi(argv[++i]);
    } else {
      counts.clear();
      break;
    }
  }
  if (counts.empty() || runs < 1 || runs > 100) {
    fprintf(stderr, "usage: race_tic_bench [--track NAME] [--riders N,N,...] [--runs N]\n");
    return 1;
  }
  const char* home = getenv("LR_HOME");
  std::string game = home && *home ? std::string(home)
                                   : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                      "gamedata").string();
  message_set_sink([](void*, const char*) {}, nullptr);

  SimRace& s = *new SimRace;
  vfs_set_folders(s.vfs, "", game);
  if (!sim_race_open(s, true)) return 1;
  s.robots->save = false;  // the robots learn nothing into the game data
  if (!load(s, track, 1)) {
    fprintf(stderr, "(make the game data in %s with lr-gamedata)\n", game.c_str());
    sim_race_close(s);
    return 1;
  }

  printf("%s, %d tics a block; grid: %d blocks after %d tics; riding: %d blocks from %d tics after the drop\n",
         s.loader.track.folder.c_str(), BLOCK_TICS, GRID_BLOCKS, SETTLE_TICS, RIDE_BLOCKS, ROLL_OUT_TICS);
  printf("%7s  %-7s %10s %10s %10s %10s\n", "riders", "phase", "us/tic", "tics/s", "cpu us/tic", "cpu tics/s");
  const SimWorld& w = s.session->world;
  for (int riders : counts) {
    std::vector<double> grid_wall, grid_cpu, ride_wall, ride_cpu;
    for (int run = 0; run < runs; ++run) {
      if (!load(s, track, riders)) {
        sim_race_close(s);
        return 1;
      }
      for (int t = 0; t < SETTLE_TICS; ++t) tic(s);
      Figure grid = timed(s, GRID_BLOCKS);
      while (w.tic < w.start_tic + ROLL_OUT_TICS) tic(s);
      Figure ride = timed(s, RIDE_BLOCKS);
      grid_wall.push_back(grid.wall_us), grid_cpu.push_back(grid.cpu_us);
      ride_wall.push_back(ride.wall_us), ride_cpu.push_back(ride.cpu_us);
      if (runs > 1) {
        print(riders, "grid", grid, "(one run)");
        print(riders, "riding", ride, "(one run)");
      }
    }
    if (runs == 1) {
      print(riders, "grid", Figure{grid_wall[0], grid_cpu[0]}, "");
      print(riders, "riding", Figure{ride_wall[0], ride_cpu[0]}, "");
    } else {
      print(riders, "grid", Figure{median(grid_wall), median(grid_cpu)}, "median of the runs");
      print(riders, "riding", Figure{median(ride_wall), median(ride_cpu)}, "median of the runs");
    }
  }
  sim_race_close(s);
  delete &s;
  return 0;
}
