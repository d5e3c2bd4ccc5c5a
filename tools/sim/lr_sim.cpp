// lr-sim: runs a race on a track with no window, through the same race
// session as the game. The riders are robots of the line-up, ridden by their
// auto pilot on the track's riding lines for the chosen robot skill; as a
// test tool a file of controls or a simple gate-following helper can ride
// them instead, all on one bike with one setup. A race of laps or of minutes
// plus laps runs until its results are final and writes "@results.txt"; at
// the end each rider's state, and each robot's laps, best lap and falls, are
// printed, and the run can leave a per-tic trace of every rider's compact
// state. With --erode
// the wheels cut ruts, and a summary line tells how far the ground along the
// ridden line went down. A race can be recorded as a demo, and a demo played
// back (its riders placed from their recorded states) and seeked in.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike_spec.h"
#include "bike/compact_state.h"
#include "bike/erosion.h"
#include "bike/physics_world.h"
#include "bike/setup.h"
#include "bike/shape_cache.h"
#include "bike/sim_tic.h"
#include "bike/state_history.h"
#include "demo/demo_session.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "race/race_session.h"
#include "race/race_start.h"
#include "race/series.h"
#include "sim/sim_follow.h"
#include "track/gates.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_hash.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"
#include "sim_race.h"

namespace {


// A seek of the played-back demo: at a tic, by seconds.
struct SeekAt {
  int64_t tic;
  double seconds;
};

struct Options {
  std::string track = "tracks/claypit";
  int riders = 1;
  std::string bike;           // one bike for every robot (the helper's default cr125)
  bool helper = false;        // the gate-following helper rides instead of the auto pilot
  int skill = 2;              // robot skill: the riding lines read
  bool tuned = false;         // a setup was asked for (--bike, --stability, --arcade)
  double seconds = 0;         // simulated time at most (0: 60 s, or 2 hours for a race)
  int laps = 0;               // laps of the race (after the minutes when both are given)
  double minutes = 0;         // time limit of the race
  std::string controls;       // file of time-stamped control vectors
  std::string trace;          // per-tic compact states
  double stability = 100;
  bool arcade = false;
  unsigned seed = 1;
  bool quiet = false;
  int erode = 0;              // erosion strength, 1024 per unit (--erode)
  std::string ground_change;  // PGM of how far the ground went down or up
  bool record = false;        // record the race into "@demos/default.lrdemo"
  std::string record_to;      // or into this file
  bool list_tracks = false;   // print the tracks' folders and names, and stop
  bool time_trial = false;    // a time trial of the player alone, ridden by the helper
  std::string play;           // demo to play back, or ""
  std::vector<SeekAt> seeks;  // seeks of the played-back demo, in tic order
  int watch = -1;             // a robot's slot whose riding is printed four times a second
  int idle = -1;              // a slot that presses nothing, as a player who does not ride
  bool learn = false;         // the robots' riding lines are written to the home folder at the end
  std::string series;         // points series to run (file index name or series name), or ""
};

struct ControlChange {
  int64_t tic;
  int slot;
  FollowControls controls;
};

const char* crash_reason_name(int reason) {
  switch (reason) {
    case CRASH_SPEED: return "thrown off";
    case CRASH_ACCELERATION: return "hard stop";
    case CRASH_UPSIDE_DOWN: return "upside down";
    case CRASH_OBJECT: return "hit an object";
    default: return "crash";
  }
}

struct Sim {
  Options options;
  SimRace race;         // the track, the riders, lap timing, results, robots, recording
  RaceSession* session = race.session.get();
  DemoSession* demo = race.demo.get();
  ::Setup setup;        // every rider's setup (the helper's, or one asked for)
  std::vector<ControlChange> changes;
  size_t next_change = 0;
  FollowControls current[SIM_SLOTS];
  FollowRider follow[SIM_SLOTS];
  bool following = false;  // the helper rides
  void (*rider)(void*, int, BikeSim&) = nullptr;  // who rides the other slots under --idle
  std::vector<std::array<double, 2>> line;  // where rider 0's rear wheel touched, now and then
};

void usage() {
  fprintf(stderr,
          "usage: lr-sim [options] [TRACK]\n"
          "  TRACK                 track folder or display name (default tracks/claypit)\n"
          "  --riders N            riders on the grid (1..160, default 1)\n"
          "  --skill N             robot skill 0 novice, 1 amateur, 2 expert (default 2): the riding\n"
          "                        lines the robots follow\n"
          "  --bike NAME           every robot on this bike with the tool's setup (default: each robot's\n"
          "                        roster bike with its own tuning; cr125 for the helper)\n"
          "  --helper              the gate-following helper rides instead of the auto pilot\n"
          "  --seconds S           simulated time at most (default 60 s, 2 hours for a race)\n"
          "  --laps N              a race of N laps (after the minutes, with --minutes)\n"
          "  --minutes M           a race of M minutes (plus --laps laps); a race runs until\n"
          "                        its results are final and writes @results.txt\n"
          "  --controls FILE       ride from a file of lines 'TIC SLOT steer throttle front rear shift clutch\n"
          "                        dab back_up lean' (from that tic on; steer as the bike takes it, positive\n"
          "                        to the rider's right)\n"
          "  --trace FILE          write every rider's 39-byte state each tic (a played-back rider's: the\n"
          "                        state he is placed from at that tic)\n"
          "  --record              record the race into @demos/default.lrdemo in the home folder\n"
          "  --record-to FILE      record the race into FILE instead (no older recordings kept)\n"
          "  --time-trial          a time trial: the player alone, ridden by the helper; each lap goes\n"
          "                        to lastlap.lrdemo, the fastest to fastlap.lrdemo, in the track's\n"
          "                        folder of the home folder, and rides along as the ghost\n"
          "  --tracks              list the tracks (folder and name, one a line) and stop\n"
          "  --play FILE           play a demo back on its own track with its own race length\n"
          "  --seek TIC:SECONDS    at that tic move the played-back demo by seconds (the rewind and\n"
          "                        skip keys move it by -1 and +1); may be repeated\n"
          "  --stability S         setup stability 0..100 (default 100)\n"
          "  --arcade              arcade physics\n"
          "  --seed N              random seed (start tic, roost)\n"
          "  --series NAME         run the points series NAME (its file, as series/x.series, or its\n"
          "                        name) event by event to its final standings: its robots, and the\n"
          "                        player ridden by the helper; the standings file goes to the\n"
          "                        home folder and the table is printed\n"
          "  --learn               write what the robots learned to the riding lines in the home folder\n"
          "  --watch SLOT          print a robot's riding four times a second\n"
          "  --idle SLOT           that rider presses nothing (a player who waits at the gate)\n"
          "  --quiet               no progress lines\n"
          "  --erode S             erosion strength (0..100, as the game's --erode): the wheels cut\n"
          "                        ruts; a summary line gives the change of the ground\n"
          "  --ground-change FILE  with --erode: write the change of the ground as a PGM image,\n"
          "                        one pixel a grid point, 128 unchanged, 1 level per 1/64 ft\n"
          "                        (darker lower)\n"
          "  LR_HOME names the game-data folder.\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char*& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--riders" && value(v)) {
      o.riders = atoi(v);
    } else if (a == "--bike" && value(v)) {
      o.bike = v;
      o.tuned = true;
    } else if (a == "--skill" && value(v)) {
      o.skill = atoi(v);
    } else if (a == "--helper") {
      o.helper = true;
    } else if (a == "--series" && value(v)) {
      o.series = v;
    } else if (a == "--learn") {
      o.learn = true;
    } else if (a == "--idle" && value(v)) {
      char* end = nullptr;
      long slot = strtol(v, &end, 10);
      o.idle = end != v && *end == 0 && slot >= 0 && slot < SIM_SLOTS ? int(slot) : -2;
    } else if (a == "--watch" && value(v)) {
      o.watch = atoi(v);
    } else if (a == "--seconds" && value(v)) {
      o.seconds = atof(v);
    } else if (a == "--laps" && value(v)) {
      o.laps = atoi(v);
    } else if (a == "--minutes" && value(v)) {
      o.minutes = atof(v);
    } else if (a == "--controls" && value(v)) {
      o.controls = v;
    } else if (a == "--trace" && value(v)) {
      o.trace = v;
    } else if (a == "--stability" && value(v)) {
      o.stability = atof(v);
      o.tuned = true;
    } else if (a == "--seed" && value(v)) {
      o.seed = unsigned(strtoul(v, nullptr, 10));
    } else if (a == "--erode" && value(v)) {
      char* end = nullptr;
      double f = strtod(v, &end);
      if (end == v || *end || !(f == f)) return false;
      o.erode = int(std::floor(std::clamp(f, 0.0, 100.0) * EROSION_STRENGTH_UNIT));
    } else if (a == "--ground-change" && value(v)) {
      o.ground_change = v;
    } else if (a == "--arcade") {
      o.arcade = true;
      o.tuned = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--record") {
      o.record = true;
    } else if (a == "--record-to" && value(v)) {
      o.record_to = v;
    } else if (a == "--time-trial") {
      o.time_trial = true;
    } else if (a == "--tracks") {
      o.list_tracks = true;
    } else if (a == "--play" && value(v)) {
      o.play = v;
    } else if (a == "--seek" && value(v)) {
      long long tic;
      double by;
      if (sscanf(v, "%lld:%lf", &tic, &by) != 2 || tic < 0 || !std::isfinite(by)) return false;
      if (!o.seeks.empty() && o.seeks.back().tic > tic) return false;
      o.seeks.push_back(SeekAt{tic, by});
    } else if (!a.empty() && a[0] != '-') {
      o.track = a;
    } else {
      return false;
    }
  }
  if (o.riders < 1 || o.riders > SIM_SLOTS || o.skill < 0 || o.skill > 2) return false;
  if (o.idle < -1 || o.idle >= o.riders) return false;
  if (o.laps < 0 || o.laps > 1000 || !(o.minutes >= 0) || o.minutes > 24 * 60) return false;
  if (o.seconds == 0) o.seconds = o.laps > 0 || o.minutes > 0 || !o.play.empty() || !o.series.empty() ? 2 * 3600 : 60;
  if (!(o.seconds > 0) || o.seconds > 24 * 3600) return false;
  return true;
}

bool read_controls(Sim& s, const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) {
    fprintf(stderr, "Can't open controls file %s\n", path.c_str());
    return false;
  }
  char line[1024];
  int number = 0;
  while (fgets(line, sizeof line, f)) {
    ++number;
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#' || *p == '\n' || *p == 0) continue;
    ControlChange c{};
    long long tic;
    int n = sscanf(p, "%lld %d %f %f %f %f %f %f %f %f %f", &tic, &c.slot, &c.controls.v[0], &c.controls.v[1],
                   &c.controls.v[2], &c.controls.v[3], &c.controls.v[4], &c.controls.v[5], &c.controls.v[6],
                   &c.controls.v[7], &c.controls.v[8]);
    if (n < 3 || tic < 0 || c.slot < 0 || c.slot >= SIM_SLOTS) {
      fprintf(stderr, "%s:%d: bad control line\n", path.c_str(), number);
      fclose(f);
      return false;
    }
    c.tic = tic;
    if (!s.changes.empty() && s.changes.back().tic > c.tic) {
      fprintf(stderr, "%s:%d: tics must not go backwards\n", path.c_str(), number);
      fclose(f);
      return false;
    }
    s.changes.push_back(c);
  }
  fclose(f);
  return true;
}

// The stand-in auto pilot: the control file's controls for the slot, or the
// helper once the gate has dropped. The clutch lever is eased in from the
// bike's own engagement, as a player's is.
void stand_in(void* context, int slot, BikeSim& b) {
  Sim& s = *static_cast<Sim*>(context);
  const SimWorld& w = s.session->world;
  FollowControls c;
  if (!s.following)
    c = s.current[slot];
  else if (w.tic >= w.start_tic)
    c = follow_gates(s.follow[slot], *s.session, s.race.loader.track.terrain, slot, b);
  follow_input(b, c);
}

// --idle: the slot presses nothing; the others ride as they would. The
// hooks' context stays the robots' (their other hooks share it).
Sim* idle_sim = nullptr;
void idle_or_ride(void* context, int slot, BikeSim& b) {
  if (slot == idle_sim->options.idle)
    follow_input(b, FollowControls{});
  else if (idle_sim->rider)
    idle_sim->rider(context, slot, b);
}

// The tool's setup: the chosen bike with the assists a helper rides well with.
void tool_setup(Sim& s) {
  const Options& o = s.options;
  setup_defaults(s.setup);
  setup_read(s.setup, "bike", o.bike.empty() ? "cr125" : o.bike.c_str());
  setup_apply_stability(s.setup, o.stability);
  setup_read(s.setup, "arcade", o.arcade ? "Yes" : "No");
  setup_read(s.setup, "auto_shift", "Yes");
  setup_read(s.setup, "auto_dab", "Yes");
  setup_read(s.setup, "stop_wheelies", "Yes");
}

// The robots ride with the tool's setup when one was asked for (always for
// the helper and the control file), otherwise their bikes' own tuning.
const Setup* robot_setup(const Sim& s) {
  return s.following || !s.options.controls.empty() || s.options.tuned ? &s.setup : nullptr;
}

// The track loader with a line-up of robots in the first slots (or a demo's
// riders): with a setup asked for (always for the helper) every robot rides
// its bike with it, otherwise each rides its roster bike with the bike's own
// tuning.
bool load_race(Sim& s) {
  const Options& o = s.options;
  tool_setup(s);
  SimRaceRequest q;
  q.track = o.track;
  q.riders = o.riders;
  q.laps = o.laps;
  q.minutes = o.minutes;
  q.skill = o.skill;
  q.seed = o.seed;
  q.erosion = o.erode;
  q.record = o.record;
  q.record_file = o.record_to;
  q.time_trial = o.time_trial;
  if (o.time_trial) s.session->player_setup = &s.setup;
  q.play = o.play;
  q.robot_setup = robot_setup(s);
  if (!sim_race_load(s.race, q)) return false;
  const CurrentTrack& t = s.race.loader.track;
  const RaceControl& control = s.session->control;
  if (!o.quiet)
    printf("Track %s: %g ft square, %zu starting gates, %zu checkpoints, laps of %d gates, %s\n", t.folder.c_str(),
           double(t.terrain.extent), t.gates.starting_gates.size(), t.gates.checkpoints.size(),
           t.gates.normal_lap_length, race_length_text(control.time_limit, control.lap_count).c_str());
  return true;
}

void print_riders(Sim& s) {
  const SimWorld& w = s.session->world;
  const LapRace& laps = s.session->laps;
  for (int slot : sim_occupied(w)) {
    BikeSim& b = *w.slots[size_t(slot)].bike;
    const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
    int done = laps_completed(laps, slot);
    printf("rider %d %s: at %.2f %.2f %.2f, %.2f ft/s, gear %d, %.0f rpm, %s, crashes %d, gates %d, laps %d",
           slot, b.model->name, p[0], p[1], p[2], bike_sim_speed(b), b.drive.gear + 1, drivetrain_rpm(b.drive),
           bike_sim_crashed(b) ? "crashed" : "riding", b.crash_index, laps_gate_counter(laps, slot), done);
    for (int n = 1; n <= done; ++n) printf(" %.2f", laps_lap_time(laps, slot, n));
    if (laps.riders[slot].finished) printf(", finished %.1f ft off the line", follow_off_the_line(laps, slot, b));
    printf("\n");
  }
}

// Each robot's race: its number and personality, laps, best lap and falls,
// then the median lap time and the spread over every lap ridden after the
// first (the first starts from the grid).
void print_robots(Sim& s) {
  const SimWorld& w = s.session->world;
  const LapRace& laps = s.session->laps;
  std::vector<double> all;
  for (int slot : sim_occupied(w)) {
    const RobotPilot& p = s.race.robots->pilots[slot];
    if (p.personality == PILOT_NONE) continue;
    BikeSim& b = *w.slots[size_t(slot)].bike;
    const RaceEntrant& who = s.session->control.entrants[slot];
    double best_time = 0;
    int best = laps_best_lap(laps, slot, &best_time);
    int done = laps_completed(laps, slot);
    printf("robot %s (slot %d, %s, %s): laps %d, best lap %d %.2f s, falls %d, %s\n", who.number.c_str(), slot,
           pilot_style(p.personality).name, b.model->name, done, best, best_time, b.crash_index,
           laps.riders[slot].finished ? "finished" : "not finished");
    for (int n = 2; n <= done; ++n) all.push_back(laps_lap_time(laps, slot, n));
  }
  if (all.empty()) return;
  std::sort(all.begin(), all.end());
  printf("laps after the first: %zu, median %.2f s, fastest %.2f s, slowest %.2f s\n", all.size(),
         all[all.size() / 2], all.front(), all.back());
}

// One line of a robot's riding: where it is, its speed and lean against
// what it aims for, and its controls.
void watch_robot(Sim& s, int slot) {
  const SimWorld& w = s.session->world;
  BikeSim& b = *w.slots[size_t(slot)].bike;
  const RobotPilot& p = s.race.robots->pilots[slot];
  const dReal* at = dBodyGetPosition(b.body[BIKE_FRAME]);
  const dReal* r = dBodyGetRotation(b.body[BIKE_FRAME]);
  printf("%.2f s: %.1f %.1f %.1f facing %.2f %.2f v %.1f/%.1f lean %.2f/%.2f steer %.2f throttle %.2f brakes %.2f %.2f clutch %.2f gear %d "
         "path %.1f/%zu cursor %d stuck %d gates %d%s\n",
         double(w.tic) * TIC_SECONDS, at[0], at[1], at[2], -r[2], -r[10], bike_sim_speed(b), p.target_speed, bike_sim_lean_angle(b),
         p.target_lean, b.controls.steer, b.drive.throttle, b.drive.front_brake, b.drive.rear_brake, b.drive.clutch,
         b.drive.gear + 1, p.position, p.path.size(), p.cursor, p.stuck, laps_gate_counter(s.session->laps, slot),
         bike_sim_crashed(b) ? " crashed" : "");
}

// Whether the played-back race has laps to finish.
bool control_laps(const RaceSession& session) { return session.control.lap_count > 0; }

// A seek of the played-back demo, and where it left the race.
void seek(Sim& s, const SeekAt& at) {
  bool moved = demo_session_seek(*s.demo, at.seconds);
  const RaceSession& session = *s.session;
  printf("seek at tic %lld by %g s: %s, tic %lld, results %s, gates", (long long)at.tic, at.seconds,
         moved ? "moved" : "refused", (long long)session.world.tic,
         session.control.results_final ? "final" : "not final");
  for (int slot : sim_occupied(session.world)) printf(" %d", laps_gate_counter(session.laps, slot));
  printf("\n");
}

// The change of the ground: dig points consumed, volume moved, the deepest
// rut, the ridden line's lowering, and a digest of the heights.
void print_erosion(Sim& s) {
  Terrain& t = s.race.loader.track.terrain;
  Erosion& e = s.session->erosion;
  // What is still queued is dug now, as the frames to come would.
  while (erode_queue_length(e.queue) > 0)
    erosion_consume(e, t, s.race.loader.track.surfaces, nullptr, s.session->world.erosion_level, s.session->world.tic);
  double deepest = 0;
  for (size_t i = 0; i < t.heights.size() && i < t.base_heights.size(); ++i)
    deepest = std::max(deepest, double(t.base_heights[i]) - t.heights[i]);
  // Along the ridden line: the mean change, and how much of it is an inch or more down.
  double lowered = 0;
  int inch = 0;
  for (const auto& p : s.line) {
    double d = terrain_base_height(t, float(p[0]), float(p[1])) - terrain_height(t, float(p[0]), float(p[1]));
    lowered += d;
    inch += d >= 1.0 / 12;
  }
  double points = std::max<double>(double(s.line.size()), 1);
  uint8_t digest[TRACK_HASH_SIZE];
  ripemd160(t.heights.data(), t.heights.size() * sizeof(float), digest);
  printf("Erosion: %lld dig points, %.1f cubic ft moved, deepest %.3f ft, ridden line lowered %.3f ft on average"
         " and %.0f%% of it an inch or more (%zu points), terrain ",
         (long long)e.totals.processed, e.totals.dug * double(t.spacing) * t.spacing, deepest, lowered / points,
         100 * inch / points, s.line.size());
  for (int i = 0; i < 8; ++i) printf("%02x", digest[i]);
  printf("\n");
  if (s.options.ground_change.empty() || t.base_heights.size() != t.heights.size()) return;
  FILE* f = fopen(s.options.ground_change.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "Can't write %s\n", s.options.ground_change.c_str());
    return;
  }
  fprintf(f, "P5\n%d %d\n255\n", t.size, t.size);
  for (size_t i = 0; i < t.heights.size(); ++i)
    fputc(int(std::clamp(128 + std::round((t.heights[i] - t.base_heights[i]) * 64), 0.0f, 255.0f)), f);
  fclose(f);
}

// The player's bike is ridden by the helper too, once the gate has dropped.
void ride_player(Sim& s) {
  SimWorld& w = s.session->world;
  for (int slot : sim_occupied(w)) {
    SimSlot& ws = w.slots[size_t(slot)];
    if (ws.kind != SIM_LOCAL || !ws.bike) continue;
    FollowControls c;
    if (w.tic >= w.start_tic) c = follow_gates(s.follow[slot], *s.session, s.race.loader.track.terrain, slot, *ws.bike);
    follow_input(*ws.bike, c);
  }
}

// The time trial's player: ridden from the control file when there is one
// (his slot's lines), else by the helper.
void ride_time_trial(Sim& s) {
  if (s.options.controls.empty()) return ride_player(s);
  BikeSim* bike = s.session->world.slots[0].bike.get();
  if (bike) follow_input(*bike, s.current[0]);
}

// Every event of a points series left to run, each to its final results,
// which the series records; then the standings table.
int run_series(Sim& s) {
  const TrackList& list = s.race.tracks;
  SeriesBook book;
  series_list_load(book, s.race.vfs, list, 0);
  int index = -1;
  for (size_t i = 0; i < book.list.size() && index < 0; ++i)
    if (vfs_name_compare(book.list[i].file.c_str(), s.options.series.c_str()) == 0 ||
        book.list[i].name == s.options.series)
      index = int(i);
  if (index < 0) {
    fprintf(stderr, "No series '%s'\n", s.options.series.c_str());
    return 1;
  }
  tool_setup(s);
  RaceSession& session = *s.session;
  session.player_setup = &s.setup;
  session.world.random.seed(s.options.seed);
  Series& series = book.list[size_t(index)];
  printf("Series %s: %zu events, %zu robots, %d run\n", series.name.c_str(), series.events.size(),
         series.robots.size(), series.events_run);
  int64_t tic_cap = int64_t(s.options.seconds * TICS_PER_SECOND);
  while (series.events_run < int(series.events.size())) {
    int lineup[LINEUP_SLOTS];
    TrackLoadRequest r;
    const SeriesEvent& event = series.events[size_t(series.events_run)];
    if (!series_event_request(series, list, s.options.record ? 1 : 0, lineup, r) || !sim_race_load_request(s.race, r, robot_setup(s), s.options.record))
      return 1;
    series_enter(book, index);
    for (FollowRider& f : s.follow) f = FollowRider{};
    int64_t run = 0;
    for (; run < tic_cap && !session.control.results_final; ++run) {
      ride_player(s);
      race_session_tic(session);
    }
    bool final = session.control.results_final;
    int e = series.events_run;
    series_record(book, series_finishers(session), &s.race.vfs);
    printf("Event %d, %s at %s: %s after %.1f s; places", e + 1, event.name.c_str(), r.folder.c_str(),
           final ? "results final" : "results not final", double(run) / TICS_PER_SECOND);
    for (int p : series.events[size_t(e)].positions) printf(" %d", p + 1);
    printf("\n");
    if (!final) return 1;
  }
  SeriesTable t = series_table(series, setup_text(s.setup, "number"));
  printf("%s\n", series_next_event_line(series).c_str());
  for (const std::string& h : t.header) printf("%-12s", h.c_str());
  printf("\n");
  for (const SeriesTableRow& row : t.rows) {
    printf("%-12s%-12lld", row.number.c_str(), (long long)row.total);
    for (const std::string& d : row.days) printf("%-12s", d.c_str());
    printf("\n");
  }
  printf("Standings written to %s\n", series.standings_file.c_str());
  return 0;
}

// Releases everything the run made (also on the way out after a failure).
int finish(Sim& s, int status) {
  sim_race_close(s.race);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Sim s;
  if (!parse(argc, argv, s.options)) {
    usage();
    return 1;
  }
  message_set_sink([](void* c, const char* text) { if (!static_cast<Sim*>(c)->options.quiet) printf("%s\n", text); },
                   &s);
  if (!s.options.controls.empty() && !read_controls(s, s.options.controls)) return 1;
  s.following = s.options.controls.empty() && s.options.helper;
  bool robots = s.options.controls.empty() && !s.options.helper;
  if (!sim_race_open(s.race, robots)) return finish(s, 1);
  s.race.robots->save = s.options.learn;
  RaceSession& session = *s.session;
  SimWorld& w = session.world;
  if (!robots) {
    session.hooks.robots = &s;
    session.hooks.autopilot = stand_in;
  }
  if (s.options.idle >= 0) {
    s.rider = session.hooks.autopilot;
    idle_sim = &s;
    session.hooks.autopilot = idle_or_ride;
  }
  if (s.options.list_tracks) {
    for (const TrackInfo& t : s.race.tracks.tracks) printf("%s %s\n", t.folder.c_str(), t.display_name.c_str());
    return finish(s, 0);
  }
  if (!s.options.series.empty()) return finish(s, run_series(s));
  if (s.options.time_trial) {
    // The lap files and the ghost, as the game keeps them.
    session.hooks.owner = s.demo;
    session.hooks.time_trial = [](void* demo) { demo_session_time_trial_tic(*static_cast<DemoSession*>(demo)); };
  }
  if (!load_race(s)) return finish(s, 1);
  if (!s.options.quiet) {
    const GateSet& gates = s.race.loader.track.gates;
    for (size_t g = 0; g < gates.starting_gates.size(); ++g)
      printf("starting gate %zu: %.4f %.4f heading %.6f\n", g, double(gates.starting_gates[g].position[0]),
             double(gates.starting_gates[g].position[2]), double(gates.starting_gates[g].heading));
    for (int slot : sim_occupied(w)) {
      const dReal* p = dBodyGetPosition(w.slots[size_t(slot)].bike->body[BIKE_FRAME]);
      printf("grid %d: %.4f %.4f\n", slot, p[0], p[2]);
    }
    printf("Gate drops at tic %lld\n", (long long)w.start_tic);
  }
  bool race = s.options.laps > 0 || s.options.minutes > 0 || (demo_playing(s.demo->reader) && control_laps(session));
  const RaceControl& control = session.control;

  FILE* trace = nullptr;
  CompactSpace space = compact_space(&s.race.loader.track.terrain);
  if (!s.options.trace.empty()) {
    trace = fopen(s.options.trace.c_str(), "wb");
    if (!trace) {
      fprintf(stderr, "Can't write %s\n", s.options.trace.c_str());
      return finish(s, 1);
    }
    fprintf(trace, "lr-sim trace: %d riders, %d-byte states each tic\n", int(sim_occupied(w).size()),
            int(sizeof(CompactState)));
  }

  int64_t tics = int64_t(s.options.seconds * TICS_PER_SECOND);
  auto began = std::chrono::steady_clock::now();
  int64_t run = 0;
  size_t next_seek = 0;
  for (; run < tics; ++run) {
    while (s.next_change < s.changes.size() && s.changes[s.next_change].tic <= w.tic) {
      const ControlChange& c = s.changes[s.next_change++];
      s.current[c.slot] = c.controls;
    }
    while (next_seek < s.options.seeks.size() && s.options.seeks[next_seek].tic <= w.tic)
      seek(s, s.options.seeks[next_seek++]);
    if (race && control.results_final && next_seek == s.options.seeks.size()) break;
    if (s.options.time_trial) ride_time_trial(s);
    race_session_tic(session);
    // The game digs the erode queue once a frame: here a frame is two tics.
    if (w.erosion_level > 0) {
      if (w.tic % 2 == 0) race_session_erosion_frame(session, s.race.loader.track);
      const BikeSim* first = w.slots[0].bike.get();
      if (w.tic % 64 == 0 && first && first->wheel[1].depth > 0)
        s.line.push_back({first->wheel[1].point.x, first->wheel[1].point.z});
    }
    if (s.options.watch >= 0 && s.options.watch < SIM_SLOTS && w.tic % 32 == 0 && w.slots[size_t(s.options.watch)].bike)
      watch_robot(s, s.options.watch);
    if (trace)
      for (int slot : sim_occupied(w)) {
        const SimSlot& ws = w.slots[size_t(slot)];
        CompactTarget placed{};
        if (ws.kind == SIM_REMOTE)
          state_history_target(ws.history, w.tic, w.remote_delay, w.demo_version4, placed);
        else
          compact_state_encode(placed.target, *ws.bike, space);
        fwrite(&placed.target, sizeof placed.target, 1, trace);
      }
    if (!s.options.quiet)
      for (int slot : sim_occupied(w)) {
        BikeSim& b = *w.slots[size_t(slot)].bike;
        if (b.crash_index == s.follow[slot].crashes) continue;
        s.follow[slot].crashes = b.crash_index;
        const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
        printf("%.2f s: rider %d crashed at %.1f %.1f %.1f, %.1f ft/s (%s)\n", double(w.tic) * TIC_SECONDS, slot, p[0],
               p[1], p[2], bike_sim_speed(b), crash_reason_name(b.crash_reason));
      }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The recording keeps the race to its last tic.
  demo_record_tic(s.demo->recorder, w, true);
  if (trace) fclose(trace);
  print_riders(s);
  print_robots(s);
  if (w.erosion_level > 0) print_erosion(s);
  if (race) {
    printf("%s: %s, finish laps %d\n", race_length_text(control.time_limit, control.lap_count).c_str(),
           control.results_final ? "results final" : "results not final", session.laps.finish_laps);
    if (control.results_final) {
      std::string text = race_results_text(control, session.laps, int64_t(time(nullptr)));
      printf("%s", text.c_str());
    }
  }
  printf("%lld tics in %.3f s: %.0f tics per second\n", (long long)run, seconds, seconds > 0 ? run / seconds : 0.0);
  return finish(s, 0);
}
