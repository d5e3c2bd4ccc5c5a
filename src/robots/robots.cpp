// The robots plugged into the race session: the auto pilot's step, the
// realign target, the line recorder and the lines' bookkeeping at the gates.
#include "robots/robots.h"

#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "platform/log.h"
#include "platform/tic.h"
#include "robots/line_bootstrap.h"
#include "race/race_session.h"
#include "track/track_load.h"
#include "track/track_roster.h"
#include "vfs/vfs.h"

namespace {

Robots& robots_of(void* context) { return *static_cast<Robots*>(context); }

bool slot_ok(int slot) { return slot >= 0 && slot < SIM_SLOTS; }

PilotRace pilot_race(Robots& r) {
  RaceSession& s = *r.session;
  PilotRace race;
  race.world = &s.world;
  race.world_tic = s.world.tic;
  race.start_tic = s.world.start_tic;
  race.laps = &s.laps;
  race.lines = &r.lines;
  race.random = &s.world.random;
  race.practice = r.practice;
  race.verbosity = r.verbosity;
  race.traffic = &r.traffic;
  return race;
}

void autopilot(void* context, int slot, BikeSim& bike) {
  Robots& r = robots_of(context);
  if (!slot_ok(slot) || !r.session) return;
  RobotPilot& p = r.pilots[slot];
  if (p.personality == PILOT_NONE) return;
  pilot_step(p, slot, bike, pilot_race(r));
}

bool realign_target(void* context, const BikeSim& bike, double target[2]) {
  const Robots& r = robots_of(context);
  if (!slot_ok(bike.slot)) return false;
  const RobotPilot& p = r.pilots[bike.slot];
  if (p.personality != PILOT_NONE) return pilot_realign_target(p, target);
  return robots_line_target(r, bike, target);
}

// Whether a rider's path is recorded: riders the auto pilot does not drive.
bool recording(const Robots& r, int slot) { return r.lines_loaded && r.pilots[slot].personality == PILOT_NONE; }

void line_recorder(void* context, int slot, BikeSim& bike) {
  Robots& r = robots_of(context);
  if (!slot_ok(slot) || !r.session || !recording(r, slot)) return;
  const SimWorld& w = r.session->world;
  if (w.tic < w.start_tic || w.tic % LINE_SAMPLE_TICS != 0 || !bike.body[BIKE_FRAME]) return;
  if (r.session->laps.riders[slot].finished) return;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  LinePoint q;
  q.x = float(p[0]), q.y = float(p[1]), q.z = float(p[2]);
  double speed = bike_sim_speed(bike);
  q.speed = float(bike.wheel[0].depth > 0 || bike.wheel[1].depth > 0 ? speed : -speed);
  q.lean = float(bike_sim_lean_angle(bike));
  LineRecorder& rec = r.recorders[slot];
  for (int k = 0; k < 2; ++k) {
    if (rec.buffer[k].size() >= LINE_POINTS_MAX) {
      rec.spoiled[k] = true;  // far too long between two gates: no line
      continue;
    }
    rec.buffer[k].push_back(q);
  }
}

// Whether a robot left the line it followed: its frame more than 4 ft from
// its path, or 15/16 of its speed above the speeds of the path's two points
// around it (it came in far faster than the line was ridden).
bool off_its_line(const RobotPilot& p, const BikeSim& bike) {
  if (p.path.size() < 2) return true;
  const dReal* f = dBodyGetPosition(bike.body[BIKE_FRAME]);
  size_t i = size_t(std::clamp(int(std::floor(p.position)), 0, int(p.path.size()) - 2));
  const LinePoint &a = p.path[i], &b = p.path[i + 1];
  double t = std::clamp(p.position - double(i), 0.0, 1.0);
  double dx = a.x + (b.x - a.x) * t - f[0], dy = a.y + (b.y - a.y) * t - f[1], dz = a.z + (b.z - a.z) * t - f[2];
  if (dx * dx + dy * dy + dz * dz > 16) return true;
  double v = bike_sim_speed(bike) * 15 / 16;
  return v > std::fabs(a.speed) && v > std::fabs(b.speed);
}

// A robot passed line gate c: the line it followed over the last two stretches
// (the one that ends here, if it took one) gets a run or a failure.
void score_followed(Robots& r, int slot, BikeSim& bike, int64_t c, bool spoiled, int64_t tic) {
  RobotPilot& p = r.pilots[slot];
  for (PilotFollowed& f : p.followed) {
    if (f.serial == 0 || f.end_gate != c) continue;
    RidingLine* line = lines_find(r.lines, f.table, f.serial);
    f.serial = 0;  // scored once
    if (!line) return;
    if (spoiled || off_its_line(p, bike)) {
      lines_record_fail(*line);
      return;
    }
    int64_t ta = robots_line_gate_tic(r, slot, c - 2), tb = robots_line_gate_tic(r, slot, c - 1);
    if (ta < 0 || tb < 0) return;
    lines_record_run(*line, int(tb - ta), int(tic - ta));
    return;
  }
}

void gate_passed(void* context, int slot, int index, int64_t tic) {
  Robots& r = robots_of(context);
  if (!slot_ok(slot) || !r.session || !r.lines_loaded) return;
  SimSlot& s = r.session->world.slots[size_t(slot)];
  if (!s.bike) return;
  BikeSim& bike = *s.bike;
  LineRecorder& rec = r.recorders[slot];
  bool spoiled = bike.spoiled;
  if (spoiled) rec.spoiled[0] = rec.spoiled[1] = true;
  bike.spoiled = false;

  const LineLayout& layout = r.lines.layout;
  if (!lines_is_line_gate(layout, index)) return;
  int64_t c = lines_gates_before(layout, index);
  if (r.pilots[slot].personality != PILOT_NONE) score_followed(r, slot, bike, c, spoiled, tic);

  // The buffer started two line gates back ends here; it starts again now.
  int k = int(c & 1);
  std::vector<LinePoint> points;
  points.swap(rec.buffer[k]);
  bool buffer_spoiled = rec.spoiled[k];
  rec.spoiled[k] = false;
  if (!recording(r, slot)) return;
  int64_t ta = robots_line_gate_tic(r, slot, c - 2), tb = robots_line_gate_tic(r, slot, c - 1);
  int table = lines_table_of(layout, c);
  if (ta < 0 || tb < 0 || table < 0) return;  // the stretches were not both ridden through their gates
  if (points.empty() || buffer_spoiled) {
    if (r.verbosity >= 2) log_message("auto pilot: %d canceled\n", table);
    return;
  }
  lines_offer(r.lines, table, points, int(tb - ta), int(tic - ta), r.verbosity);
}

}  // namespace

int64_t robots_line_gate_tic(const Robots& r, int slot, int64_t n) {
  if (!r.session) return -1;
  if (n == -1) return r.session->world.start_tic;
  int64_t index = lines_gate_index(r.lines.layout, n);
  if (index < 0) return -1;
  return laps_crossing_tic(r.session->laps, slot, index);
}

void robots_attach(Robots& r, RaceSession& s) {
  r.session = &s;
  s.hooks.robots = &r;
  s.hooks.autopilot = autopilot;
  s.hooks.realign_target = realign_target;
  s.hooks.line_recorder = line_recorder;
  s.hooks.gate_passed = gate_passed;
}

bool robots_save_lines(Robots& r, Vfs& vfs) {
  if (!r.lines_loaded) return false;
  return lines_write(r.lines, vfs, r.file.c_str());
}

void robots_leave(Robots& r, Vfs& vfs) {
  if (r.lines_loaded && r.save) robots_save_lines(r, vfs);
  r.lines_loaded = false;
  r.lines = LineTable{};
}

void robots_read_lines(Robots& r, Vfs& vfs, const CurrentTrack& track, int skill) {
  robots_leave(r, vfs);
  r.skill = std::clamp(skill, 0, 2);
  r.file = "@" + track.folder + "/" + lines_file_name(r.skill);
  LineLayout layout;
  lines_layout(layout, track.gates);
  r.lines.layout = layout;
  lines_set_ground(r.lines, &track.terrain);
  lines_read(r.lines, vfs, r.file.c_str());
  // A track nobody has ridden (or whose lines no longer fit its gates): lines
  // along its checkpoints, so that the robots race from the first time.
  bool any = false;
  for (const LineSlots& t : r.lines.tables) any = any || lines_used(t) > 0;
  if (!any && !r.lines.tables.empty()) {
    int laid = lines_bootstrap(r.lines, track.gates, &track.terrain, lines_centre_from_gates(track.gates),
                               BootstrapSpeeds{});
    if (r.verbosity >= 1) log_message("auto pilot: no riding lines, %d laid along the checkpoints\n", laid);
  }
  lines_prune(r.lines);
  lines_routes(r.lines, r.verbosity);
  r.lines_loaded = lines_table_count(layout) > 0;
}

void robots_add(Robots& r, int slot, const SlotRider& rider) {
  if (!slot_ok(slot) || !r.session) return;
  RobotPilot& p = r.pilots[slot];
  r.recorders[slot] = LineRecorder{};
  if (rider.kind != SLOT_RIDER_ROBOT) {
    p = RobotPilot{};
    return;
  }
  int personality = PILOT_ALDER;
  if (rider.robot >= 0 && rider.robot < ROSTER_SIZE) {
    switch (robot_roster()[rider.robot].personality) {
      case ROBOT_BIRCH: personality = PILOT_BIRCH; break;
      case ROBOT_CEDAR: personality = PILOT_CEDAR; break;
      default: personality = PILOT_ALDER; break;
    }
  }
  if (r.practice) personality = PILOT_TESTER;
  pilot_place(p, personality, r.session->world.random);
}

void robots_race_ready(Robots& r) {
  for (LineRecorder& rec : r.recorders) rec = LineRecorder{};
}

// --- The realign target of a rider who is not a robot -----------------------------

namespace {

// The line with points and the smallest first time in a table, or none.
const RidingLine* best_line(const LineTable& t, int table) {
  if (table < 0 || size_t(table) >= t.tables.size()) return nullptr;
  const RidingLine* best = nullptr;
  for (const RidingLine& l : t.tables[size_t(table)])
    if (!l.points.empty() && (!best || l.time1 < best->time1)) best = &l;
  return best;
}

size_t nearest_point(const RidingLine& l, const double p[3]) {
  size_t best = 0;
  double best_d = 0;
  for (size_t i = 0; i < l.points.size(); ++i) {
    double dx = l.points[i].x - p[0], dy = l.points[i].y - p[1], dz = l.points[i].z - p[2];
    double d = dx * dx + dy * dy + dz * dz;
    if (i == 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

}  // namespace

bool robots_line_target(const Robots& r, const BikeSim& bike, double target[2]) {
  if (!r.session || !r.lines_loaded || !bike.body[BIKE_FRAME]) return false;
  const LineLayout& layout = r.lines.layout;
  int64_t n = lines_gates_before(layout, laps_gate_counter(r.session->laps, bike.slot));
  const dReal* fp = dBodyGetPosition(bike.body[BIKE_FRAME]);
  double p[3] = {fp[0], fp[1], fp[2]};
  for (int attempt = 0; attempt < 2; ++attempt, ++n) {
    const RidingLine* line = best_line(r.lines, lines_table_of(layout, n));
    if (!line || line->points.size() < 2) return false;
    size_t i = nearest_point(*line, p);
    if (i + 1 == line->points.size()) continue;  // past its end: try the next stretch
    size_t ahead = i + 4;
    const LinePoint* t = &line->points[i];
    if (ahead < line->points.size()) {
      t = &line->points[ahead];
    } else if (const RidingLine* next = best_line(r.lines, lines_table_of(layout, n + 1))) {
      t = &next->points[std::min(ahead - line->points.size(), next->points.size() - 1)];
    }
    target[0] = t->x;
    target[1] = t->z;
    return true;
  }
  return false;
}
