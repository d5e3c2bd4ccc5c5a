// lr-sim: runs a race on a track with no window, through the same race
// session as the game. The riders are robots of the line-up, ridden by their
// auto pilot on the track's riding lines for the chosen robot skill; as a
// test tool a file of controls or a simple gate-following helper can ride
// them instead, all on one bike with one setup. A race of laps or of minutes
// plus laps runs until its results are final and writes "@results.txt"; at
// the end each rider's state, laps, best lap and falls are printed, and the
// run can leave a per-tic trace of every rider's compact state.
#include <algorithm>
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
#include "bike/physics_world.h"
#include "bike/setup.h"
#include "bike/shape_cache.h"
#include "bike/sim_tic.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "race/race_session.h"
#include "race/race_start.h"
#include "track/gates.h"
#include "track/scenery.h"
#include "track/surface.h"
#include "track/terrain.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "vfs/vfs.h"
#include "sim_race.h"

namespace {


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
  int watch = -1;             // a robot's slot whose riding is printed four times a second
  bool learn = false;         // the robots' riding lines are written to the home folder at the end
};

// A ControlVector: steer, throttle, front brake, rear brake, shift, clutch, dab, back up, lean.
struct Controls {
  float v[9] = {};
};

struct ControlChange {
  int64_t tic;
  int slot;
  Controls controls;
};

// What the gate-following helper keeps per rider.
struct Follower {
  int stuck = 0;            // tics spent barely moving
  int backing = 0;          // tics of walking back still to go
  float backing_steer = 0;  // bars while walking back
  int crashes = 0;          // crashes reported so far
  int64_t finished_at = -1; // tic the rider was first seen over the line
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
  SimRace race;         // the track, the riders, lap timing, results and robots
  RaceSession* session = race.session.get();
  ::Setup setup;        // every rider's setup (the helper's, or one asked for)
  std::vector<ControlChange> changes;
  size_t next_change = 0;
  Controls current[SIM_SLOTS];
  Follower follow[SIM_SLOTS];
  bool following = false;  // the helper rides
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
          "  --trace FILE          write every rider's 39-byte state each tic\n"
          "  --stability S         setup stability 0..100 (default 100)\n"
          "  --arcade              arcade physics\n"
          "  --seed N              random seed (start tic, roost)\n"
          "  --learn               write what the robots learned to the riding lines in the home folder\n"
          "  --watch SLOT          print a robot's riding four times a second\n"
          "  --quiet               no progress lines\n"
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
    } else if (a == "--arcade") {
      o.arcade = true;
      o.tuned = true;
    } else if (a == "--learn") {
      o.learn = true;
    } else if (a == "--watch" && value(v)) {
      o.watch = atoi(v);
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (!a.empty() && a[0] != '-') {
      o.track = a;
    } else {
      return false;
    }
  }
  if (o.riders < 1 || o.riders > SIM_SLOTS || o.skill < 0 || o.skill > 2) return false;
  if (o.laps < 0 || o.laps > 1000 || !(o.minutes >= 0) || o.minutes > 24 * 60) return false;
  if (o.seconds == 0) o.seconds = o.laps > 0 || o.minutes > 0 ? 2 * 3600 : 60;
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

// The gate at a sequence index, or none.
const LapGate* gate_at(const Sim& s, int64_t index) {
  const LapRace& laps = s.session->laps;
  int g = laps_sequence_gate(laps, index);
  if (g < 0 || size_t(g) >= laps.gates.size()) return nullptr;
  return &laps.gates[size_t(g)];
}

// The racing line just past the finish: from the last gate the rider passed
// towards the one after it. False when the race has no such gates.
bool line_after_finish(const Sim& s, int slot, double from[2], double along[2]) {
  int c = laps_gate_counter(s.session->laps, slot);
  const LapGate* a = gate_at(s, c - 1);
  const LapGate* b = gate_at(s, c);
  if (!a || !b) return false;
  double dx = b->x - a->x, dz = b->z - a->z, n = std::hypot(dx, dz);
  if (!(n > 1e-6)) return false;
  from[0] = a->x, from[1] = a->z;
  along[0] = dx / n, along[1] = dz / n;
  return true;
}

// How far the frame is from the line past the finish, ft (0 without one).
double off_the_line(const Sim& s, int slot, const BikeSim& b) {
  double from[2], along[2];
  if (!line_after_finish(s, slot, from, along)) return 0;
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  return std::fabs((p[0] - from[0]) * -along[1] + (p[2] - from[1]) * along[0]);
}

// Steer and throttle towards a point at a speed: steer sets the lean the
// bike aims for, no more than its speed can hold through a turn of about
// 12 ft radius; the speed falls off in sharp turns, over jumps and on steep
// faces (the helper cannot judge a take-off speed, so it rolls them).
Controls ride_towards(Sim& s, BikeSim& b, double dx, double dz, double speed_high) {
  const double speed_low = std::min(15.0, speed_high), slow = 9;
  const double lookahead = 30, steep = 0.3;  // ft ahead, and the rise per foot that counts as steep
  Controls c;
  double dist = std::hypot(dx, dz);
  dVector3 back;
  dBodyVectorToWorld(b.body[BIKE_FRAME], 0, 0, 1, back);
  double fx = -back[0], fz = -back[2];
  double n = std::sqrt(fx * fx + fz * fz);
  if (n < 1e-6 || dist < 1e-6) return c;
  fx /= n, fz /= n;
  double v = bike_sim_speed(b);
  double ahead = (dx * fx + dz * fz) / dist;
  double side = (dx * -fz + dz * fx) / dist;  // towards the frame's +x side
  double angle = std::atan2(side, ahead);
  double hold = std::clamp(std::atan(v * v / (32 * 12.0)) / (3.14159265358979 / 4), 0.15, 1.0);
  c.v[0] = float(std::clamp(angle * 1.5, -hold, hold));
  double target = speed_low + (speed_high - speed_low) * std::pow(std::max(0.0, std::cos(angle)), 4);
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  const Terrain& terrain = s.race.loader.track.terrain;
  double steepest = 0;
  double previous = terrain_height(terrain, float(p[0]), float(p[2]));
  for (double d = 2.5; d <= lookahead; d += 2.5) {
    double h = terrain_height(terrain, float(p[0] + fx * d), float(p[2] + fz * d));
    steepest = std::max(steepest, std::fabs(h - previous) / 2.5);
    previous = h;
  }
  if (steepest > steep) target = std::min(target, slow);
  c.v[1] = float(std::clamp((target - v) * 0.25 + 0.3, 0.0, 1.0));
  if (v > target + 4) c.v[2] = c.v[3] = float(std::clamp((v - target - 4) * 0.1, 0.0, 1.0));
  // Ease off when the rear wheel spins up without grip.
  double wheel = dJointGetHingeAngleRate(b.joint[BIKE_REAR_AXLE]) * (b.wheel[1].R + b.wheel[1].r);
  if (wheel > v + 6) c.v[1] *= 0.25f;
  return c;
}

// Over the line: the rider rolls on while his speed falls to a walk over a
// few seconds, swings off the racing line to its side, and stops there, out
// of the way of the riders still racing.
Controls pull_off(Sim& s, int slot, BikeSim& b) {
  const double clear = 12;  // ft beside the line, past the gates' discs
  const double fade = 6;    // s over which the speed falls
  Follower& f = s.follow[slot];
  const SimWorld& w = s.session->world;
  if (f.finished_at < 0) f.finished_at = w.tic;
  double since = double(w.tic - f.finished_at) * TIC_SECONDS;
  double from[2], along[2];
  const LapGate* last = gate_at(s, laps_gate_counter(s.session->laps, slot) - 1);
  Controls c;
  if (!last || !line_after_finish(s, slot, from, along) || off_the_line(s, slot, b) > last->radius + clear ||
      since > 3 * fade) {
    c.v[2] = c.v[3] = 1;  // clear of the line (or lost): stop
    return c;
  }
  // A point ahead on the line, moved out to its right.
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  double reach = (p[0] - from[0]) * along[0] + (p[2] - from[1]) * along[1] + 30;
  double aside = last->radius + clear + 4;
  double tx = from[0] + along[0] * reach - along[1] * aside;
  double tz = from[1] + along[1] * reach + along[0] * aside;
  double speed = 25 - (25 - 6) * std::min(since / fade, 1.0);
  return ride_towards(s, b, tx - p[0], tz - p[2], speed);
}

// The helper's riding: aim through the next gate, walk the bike back when
// stuck, pull off the line once finished.
Controls follow_gates(Sim& s, int slot, BikeSim& b) {
  Controls c;
  Follower& f = s.follow[slot];
  if (s.session->laps.riders[slot].finished) return pull_off(s, slot, b);
  const LapGate* gate = gate_at(s, laps_gate_counter(s.session->laps, slot));
  if (!gate) {
    c.v[1] = 0.3f;
    return c;
  }
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  double dx = gate->x - p[0], dz = gate->z - p[2];
  double dist = std::hypot(dx, dz);
  // Aim through the gate: at a point past its centre along its direction.
  if (dist > 8) {
    double reach = std::min(dist * 0.5, 15.0);
    dx += gate->dx * reach;
    dz += gate->dz * reach;
  }
  // Stuck against something: walk the bike back for a while, bars turned.
  double v = bike_sim_speed(b);
  if (f.backing > 0) {
    --f.backing;
    c.v[7] = 1;
    c.v[0] = f.backing_steer;
    return c;
  }
  f.stuck = v < 2 && !bike_sim_crashed(b) ? f.stuck + 1 : 0;
  if (f.stuck > 3 * TICS_PER_SECOND) {
    f.stuck = 0;
    f.backing = 3 * TICS_PER_SECOND;
    f.backing_steer = b.controls.steer >= 0 ? -1.0f : 1.0f;
  }
  return ride_towards(s, b, dx, dz, 35);
}

// The stand-in auto pilot: the control file's controls for the slot, or the
// helper once the gate has dropped. The clutch lever is eased in from the
// bike's own engagement, as a player's is.
void stand_in(void* context, int slot, BikeSim& b) {
  Sim& s = *static_cast<Sim*>(context);
  const SimWorld& w = s.session->world;
  Controls c;
  if (!s.following)
    c = s.current[slot];
  else if (w.tic >= w.start_tic)
    c = follow_gates(s, slot, b);
  BikeInput in;
  in.steer = c.v[0];
  in.throttle = c.v[1];
  in.front_brake = c.v[2];
  in.rear_brake = c.v[3];
  in.shift = c.v[4] > 0.5f ? 1 : (c.v[4] < -0.5f ? -1 : 0);
  in.clutch = bike_clutch_ease(b.drive.clutch, c.v[5], TIC_SECONDS);
  in.dab = c.v[6];
  in.back_up = c.v[7];
  in.lean = c.v[8];
  bike_set_input(b, in);
}

// The track loader with a line-up of robots in the first slots: with a
// setup asked for (always for the helper) every robot rides its bike with
// it, otherwise each rides its roster bike with the bike's own tuning.
bool load_race(Sim& s) {
  const Options& o = s.options;
  setup_defaults(s.setup);
  setup_read(s.setup, "bike", o.bike.empty() ? "cr125" : o.bike.c_str());
  setup_apply_stability(s.setup, o.stability);
  setup_read(s.setup, "arcade", o.arcade ? "Yes" : "No");
  setup_read(s.setup, "auto_shift", "Yes");
  setup_read(s.setup, "auto_dab", "Yes");
  setup_read(s.setup, "stop_wheelies", "Yes");
  SimRaceRequest q;
  q.track = o.track;
  q.riders = o.riders;
  q.laps = o.laps;
  q.minutes = o.minutes;
  q.skill = o.skill;
  q.seed = o.seed;
  q.robot_setup = s.following || !o.controls.empty() || o.tuned ? &s.setup : nullptr;
  if (!sim_race_load(s.race, q)) return false;
  const CurrentTrack& t = s.race.loader.track;
  if (!o.quiet)
    printf("Track %s: %g ft square, %zu starting gates, %zu checkpoints, laps of %d gates, %s\n", t.folder.c_str(),
           double(t.terrain.extent), t.gates.starting_gates.size(), t.gates.checkpoints.size(),
           t.gates.normal_lap_length, race_length_text(s.session->control.time_limit, s.session->control.lap_count).c_str());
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
    if (laps.riders[slot].finished) printf(", finished %.1f ft off the line", off_the_line(s, slot, b));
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
  bool race = s.options.laps > 0 || s.options.minutes > 0;
  const RaceControl& control = session.control;

  FILE* trace = nullptr;
  CompactSpace space = compact_space(&s.race.loader.track.terrain);
  if (!s.options.trace.empty()) {
    trace = fopen(s.options.trace.c_str(), "wb");
    if (!trace) {
      fprintf(stderr, "Can't write %s\n", s.options.trace.c_str());
      return finish(s, 1);
    }
    fprintf(trace, "lr-sim trace: %d riders, %d-byte states each tic\n", s.options.riders, int(sizeof(CompactState)));
  }

  int64_t tics = int64_t(s.options.seconds * TICS_PER_SECOND);
  auto began = std::chrono::steady_clock::now();
  int64_t run = 0;
  for (; run < tics; ++run) {
    while (s.next_change < s.changes.size() && s.changes[s.next_change].tic <= w.tic) {
      const ControlChange& c = s.changes[s.next_change++];
      s.current[c.slot] = c.controls;
    }
    if (race && control.results_final) break;
    race_session_tic(session);
    if (s.options.watch >= 0 && s.options.watch < SIM_SLOTS && w.tic % 32 == 0 && w.slots[size_t(s.options.watch)].bike)
      watch_robot(s, s.options.watch);
    if (trace)
      for (int slot : sim_occupied(w)) {
        CompactState state;
        compact_state_encode(state, *w.slots[size_t(slot)].bike, space);
        fwrite(&state, sizeof state, 1, trace);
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
  if (trace) fclose(trace);
  print_riders(s);
  print_robots(s);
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
