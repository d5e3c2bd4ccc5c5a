// The cost of the race's whole simulation tic on a real track: 1, 8, 40 and
// 160 robots of a line-up loaded through the track loader and the race
// session onto the starting grid, first standing at the gate, then riding
// after the drop (each ridden by the gate-following helper until the robots'
// auto pilot exists), with the lap timing and the standings in the tic.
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

#include "bike/bike_spec.h"
#include "bike/physics_world.h"
#include "bike/setup.h"
#include "bike/shape_cache.h"
#include "bike/sim_tic.h"
#include "platform/messages.h"
#include "race/race_session.h"
#include "race/race_start.h"
#include "sim/sim_follow.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"

namespace {

// The phases of one measurement, in tics.
constexpr int SETTLE_TICS = 64;        // on the grid before timing starts
constexpr int BLOCK_TICS = 32;         // tics per timed block
constexpr int GRID_BLOCKS = 12;        // timed blocks standing on the grid
constexpr int ROLL_OUT_TICS = 2 * 128; // riding after the drop before timing starts
constexpr int RIDE_BLOCKS = 16;        // timed blocks riding

struct Bench {
  Vfs vfs;
  ShapeCache shapes;
  PhysicsWorld physics;
  TrackList tracks;
  TrackLoader loader;
  RaceSession session;  // must not move once initialised
  ::Setup setup;
  FollowRider follow[SIM_SLOTS];
};

// Costs of one phase, per tic.
struct Figure {
  double wall_us = 0;  // median wall time, microseconds
  double cpu_us = 0;   // median CPU time, microseconds
};

// The helper stands in for the robots' auto pilot once the gate is down.
void stand_in(void* context, int slot, BikeSim& bike) {
  Bench& b = *static_cast<Bench*>(context);
  const SimWorld& w = b.session.world;
  FollowControls c;
  if (w.tic >= w.start_tic) c = follow_gates(b.follow[slot], b.session, b.loader.track.terrain, slot, bike);
  follow_input(bike, c);
}

void race_reset(void* context) { race_session_reset(static_cast<Bench*>(context)->session); }

bool add_rider(void* context, int slot, const SlotRider& rider, const CurrentTrack& track) {
  return race_session_add_rider(static_cast<Bench*>(context)->session, slot, rider, track) != nullptr;
}

// The gate drops once the grid has been timed.
void race_ready(void* context, const CurrentTrack&, const RaceClock& clock, const LineUpPlan&) {
  Bench& b = *static_cast<Bench*>(context);
  RaceClock early = clock;
  early.start_tic = clock.first_tic + SETTLE_TICS + GRID_BLOCKS * BLOCK_TICS;
  race_session_ready(b.session, b.loader.track, early);
}

bool load(Bench& b, int found, int riders) {
  // The setup lr-sim rides with by default.
  setup_defaults(b.setup);
  setup_read(b.setup, "bike", "cr125");
  setup_apply_stability(b.setup, 100);
  setup_read(b.setup, "arcade", "No");
  setup_read(b.setup, "auto_shift", "Yes");
  setup_read(b.setup, "auto_dab", "Yes");
  setup_read(b.setup, "stop_wheelies", "Yes");
  int lineup[LINEUP_SLOTS] = {};
  for (int i = 0; i < riders; ++i) lineup[i] = LINEUP_ROBOT;
  TrackLoadRequest r;
  r.folder = b.tracks.tracks[size_t(found)].folder;
  r.lineup = lineup;
  r.laps = 1000;
  r.force_reload = true;
  b.session.mode = race_mode_of(r);
  b.session.robot_setup = &b.setup;
  TrackLoadHooks h;
  h.context = &b;
  h.assets.context = &b.shapes;
  h.assets.shape = shape_cache_hook;
  h.race_reset = race_reset;
  h.add_rider = add_rider;
  h.race_ready = race_ready;
  b.loader.random.seed(1);
  b.session.world.random.seed(1);
  for (FollowRider& f : b.follow) f = FollowRider{};
  return track_load(b.loader, b.vfs, b.tracks, r, h);
}

void tic(Bench& b) { race_session_tic(b.session); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs blocks of tics and gives the median cost of a tic.
Figure timed(Bench& b, int blocks) {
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
  printf("%7d  %-7s %10.1f %10.0f %10.1f  %s\n", riders, phase, f.wall_us, f.wall_us > 0 ? 1e6 / f.wall_us : 0.0,
         f.cpu_us, note);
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

  Bench& b = *new Bench;
  vfs_set_folders(b.vfs, "", game);
  vfs_file_list(b.vfs);
  tracks_scan(b.tracks, b.vfs, 0);
  int found = tracks_find(b.tracks, track);
  for (size_t i = 0; found < 0 && i < b.tracks.tracks.size(); ++i)
    if (b.tracks.tracks[i].display_name == track) found = int(i);
  if (found < 0) {
    fprintf(stderr, "No track '%s' in %s (make the game data with lr-gamedata)\n", track.c_str(), game.c_str());
    return 1;
  }
  shape_cache_init(b.shapes, b.vfs);
  if (!physics_world_create(b.physics)) return 1;
  race_session_init(b.session, &b.physics, &b.shapes);
  b.session.hooks.robots = &b;
  b.session.hooks.autopilot = stand_in;

  printf("%s, %d tics a block; grid: %d blocks after %d tics; riding: %d blocks from %d tics after the drop\n",
         b.tracks.tracks[size_t(found)].display_name.c_str(), BLOCK_TICS, GRID_BLOCKS, SETTLE_TICS, RIDE_BLOCKS,
         ROLL_OUT_TICS);
  printf("%7s  %-7s %10s %10s %10s\n", "riders", "phase", "us/tic", "tics/s", "cpu us/tic");
  for (int riders : counts) {
    std::vector<double> grid_wall, grid_cpu, ride_wall, ride_cpu;
    for (int run = 0; run < runs; ++run) {
      if (!load(b, found, riders)) {
        fprintf(stderr, "Can't load %s\n", track.c_str());
        return 1;
      }
      for (int t = 0; t < SETTLE_TICS; ++t) tic(b);
      Figure grid = timed(b, GRID_BLOCKS);
      while (b.session.world.tic < b.session.world.start_tic + ROLL_OUT_TICS) tic(b);
      Figure ride = timed(b, RIDE_BLOCKS);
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
  race_session_reset(b.session);
  track_free(b.loader, TrackLoadHooks{});
  physics_world_destroy(b.physics);
  shape_cache_free(b.shapes);
  vfs_shutdown(b.vfs);
  delete &b;
  return 0;
}
