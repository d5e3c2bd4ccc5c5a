// The cost of a track's script in the race tic: 40 robots (or as many as
// asked) on a generated track through the headless race lr-sim runs, with
// the track's own script, first on the grid and then riding. Each phase is
// timed in blocks of tics; per block the script's share is what its tic
// handler took. The frame handler (once every four tics, as at 32 frames a
// second; no drawing here, so painting its board costs nothing) is timed
// apart. Figures are medians over the blocks.
//
// usage: script_bench [--track NAME] [--riders N] [--script FILE]
// The game data is the folder named by LR_HOME, else "gamedata" in the build
// folder (make it with `build/lr-gamedata build/gamedata`). --script runs a
// script file of the home folder in place of the track's own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/tic.h"
#include "sim_race.h"

namespace {

constexpr int SETTLE_TICS = 64;
constexpr int BLOCK_TICS = 32;
constexpr int GRID_BLOCKS = 12;
constexpr int ROLL_OUT_TICS = 4 * 128;
constexpr int RIDE_BLOCKS = 48;

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figure {
  double tic_us = 0;     // the whole tic
  double script_us = 0;  // the script's tic handler in it
  double frame_us = 0;   // one frame handler call
};

Figure timed(SimRace& s, int blocks) {
  ScriptHost& h = *s.script;
  std::vector<double> tic, script, frame;
  for (int b = 0; b < blocks; ++b) {
    double in_script = h.call_time, start = seconds_now(), frames = 0;
    for (int t = 0; t < BLOCK_TICS; ++t) {
      race_session_tic(*s.session);
      if (t % 4 == 3) {
        double f0 = seconds_now();
        script_frame(h, s.session->world.tic);
        frames += seconds_now() - f0;
      }
    }
    double all = seconds_now() - start - frames;
    // The frame handler's calls are counted in call_time too.
    double handler = h.call_time - in_script - frames;
    tic.push_back(all * 1e6 / BLOCK_TICS);
    script.push_back(handler * 1e6 / BLOCK_TICS);
    frame.push_back(frames * 1e6 / (BLOCK_TICS / 4));
  }
  return Figure{median(tic), median(script), median(frame)};
}

void print(const char* phase, const Figure& f) {
  printf("%-8s %10.1f %10.2f %8.2f%% %8.3f%% %12.2f\n", phase, f.tic_us, f.script_us,
         f.tic_us > 0 ? 100 * f.script_us / f.tic_us : 0.0, 100 * f.script_us / (1e6 / TICS_PER_SECOND), f.frame_us);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string track = "tracks/claypit", script;
  int riders = 40;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--track" && i + 1 < argc) {
      track = argv[++i];
    } else if (a == "--riders" && i + 1 < argc) {
      riders = atoi(argv[++i]);
    } else if (a == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else {
      riders = 0;
      break;
    }
  }
  if (riders < 1 || riders > SIM_SLOTS) {
    fprintf(stderr, "usage: script_bench [--track NAME] [--riders N] [--script FILE]\n");
    return 1;
  }
  const char* home = getenv("LR_HOME");
  std::string game = home && *home ? std::string(home)
                                   : (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                                      "gamedata").string();
  message_set_sink([](void*, const char*) {}, nullptr);
  SimRace& s = *new SimRace;
  vfs_set_folders(s.vfs, std::filesystem::current_path().string(), game);
  if (!sim_race_open(s, true)) return 1;
  s.robots->save = false;
  SimRaceRequest q;
  q.track = track;
  q.riders = riders;
  if (!sim_race_load(s, q)) {
    fprintf(stderr, "(make the game data in %s with lr-gamedata)\n", game.c_str());
    sim_race_close(s);
    return 1;
  }
  if (!script.empty()) {
    script_game_end(s.script_game);
    script_game_begin(s.script_game);
    if (!script_load(*s.script, s.vfs, ("@" + script).c_str())) fprintf(stderr, "can't read %s\n", script.c_str());
  }
  if (!script_running(*s.script)) {
    fprintf(stderr, "no script runs on %s\n", track.c_str());
    sim_race_close(s);
    return 1;
  }
  printf("%s, %d robots, %s; %d tics a block, medians\n", s.loader.track.folder.c_str(), riders,
         s.script->name.c_str(), BLOCK_TICS);
  printf("%-8s %10s %10s %9s %9s %12s\n", "phase", "tic us", "script us", "of tic", "of 1/128s", "frame us");
  const SimWorld& w = s.session->world;
  for (int t = 0; t < SETTLE_TICS; ++t) race_session_tic(*s.session);
  print("grid", timed(s, GRID_BLOCKS));
  while (w.tic < w.start_tic + ROLL_OUT_TICS) race_session_tic(*s.session);
  print("riding", timed(s, RIDE_BLOCKS));
  sim_race_close(s);
  delete &s;
  return 0;
}
