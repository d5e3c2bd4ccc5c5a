// The robot's path: lines picked table by table and strung together with
// smoothed joints, and the cursor that marks how far along it the robot is.
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "robots/autopilot_internal.h"

namespace {

// A NaN input fails `v >= lo` and comes back as lo.
double clamp(double v, double lo, double hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

// The route mode of a pick: the personality's normal one, or its leading one
// when this robot leads the race by more than its lead time.
int pick_mode(const RobotPilot& p, int slot, const PilotRace& race) {
  // In practice every robot picks with the tester's style, whatever its own personality.
  const PilotStyle& style = pilot_style(race.practice ? PILOT_TESTER : p.personality);
  const LapRace& laps = *race.laps;
  // Only the robot first in `laps.order`, with at least one rider behind it, can switch to its
  // leading mode.
  if (laps.order_count < 2 || laps.order[0].slot != slot) return style.mode;
  // The lead is measured at the leader's last gate crossed. If the second rider has not crossed it
  // yet, the time since the leader crossed counts instead. Example: own = 1000, second not
  // crossed, world_tic = 1640 gives 640 tics = 5 s, under birch's 10 s, so the normal mode is
  // kept.
  int last = laps.order[0].gates - 1;
  int64_t own = laps_crossing_tic(laps, slot, last);
  if (last < 0 || own < 0) return style.mode;
  int64_t second = laps_crossing_tic(laps, laps.order[1].slot, last);
  int64_t lead = (second >= 0 ? second : race.world_tic) - own;
  return double(lead) * TIC_SECONDS > style.lead_time ? style.leading_mode : style.mode;
}

}  // namespace

double pilot_path_match(const std::vector<LinePoint>& path, const double frame[3], const RidingLine& line) {
  if (line.points.empty()) return 0;
  const LinePoint& first = line.points[0];
  // Near a fresh path the value falls with the start's distance from the frame. d = 4 gives q = 1
  // and 10; d = 52 gives q = 0.5 and 1.25; 100 ft or more gives 0.
  if (path.size() < 3) {
    double d = std::hypot(first.x - frame[0], first.y - frame[1], first.z - frame[2]);
    double q = clamp((100 - d) / 96, 0, 1);
    return 10 * q * q * q;
  }
  if (line.points.size() < 2) return 0;
  size_t n = path.size();
  double c[2], rho;
  // c (x and z) and rho describe the circle through the path's last three points, which the new
  // line should continue.
  lines_circle(path[n - 3], path[n - 2], path[n - 1], c, &rho);
  double d0 = std::hypot(first.x - c[0], first.z - c[1]);
  double d1 = std::hypot(line.points[1].x - c[0], line.points[1].z - c[1]);
  // Full value when the line's first two points lie within 1 ft of the same distance from the
  // centre, and the first lies within 1.5 ft of the circle. The value falls to zero at 3 ft and 5
  // ft.
  double b = clamp((3 - std::fabs(d1 - d0)) / 2, 0, 1) * clamp((5 - std::fabs(rho - d0)) * 0.2857143, 0, 1);
  // A line starting up to 10 ft/s slower than the path's end counts fully; 15 ft/s slower counts
  // for nothing.
  double s = clamp((15 + std::fabs(first.speed) - std::fabs(path[n - 1].speed)) * 0.2, 0, 1);
  // Cubing sharpens the fit term: b = 0.5 gives 0.125.
  return b * b * b * s;
}

int pilot_pick(RobotPilot& p, int slot, int64_t gate_number, const double frame[3], const PilotRace& race) {
  LineTable& t = *race.lines;
  int index = lines_table_of(t.layout, gate_number);
  if (index < 0 || size_t(index) >= t.tables.size()) return -1;
  LineSlots& slots = t.tables[size_t(index)];
  int mode = pick_mode(p, slot, race);

  double cost[LINE_SLOTS];
  // Modes past the route modes cost each line alone. The others cost each slot's chain over the
  // next PILOT_CHAIN_TABLES tables.
  if (mode >= LINE_ROUTE_MODES) {
    for (int i = 0; i < LINE_SLOTS; ++i) cost[i] = lines_cost(slots[size_t(i)], mode);
  } else {
    auto chain = lines_chain_costs(t, lines_chain_from(t.layout, gate_number, PILOT_CHAIN_TABLES), mode);
    for (int i = 0; i < LINE_SLOTS; ++i) cost[i] = chain[size_t(i)];
  }
  double cheapest = -1;
  for (int i = 0; i < LINE_SLOTS; ++i)
    if (!slots[size_t(i)].points.empty() && (cheapest < 0 || cost[i] < cheapest)) cheapest = cost[i];
  // `cheapest` stays -1 only when every slot is empty, so a non-negative value guarantees the loop
  // below finds a winner.
  if (cheapest < 0) return -1;

  double race_seconds = double(race.world_tic - race.start_tic) * TIC_SECONDS;
  // From 40 s to 60 s into the race the route's line is pulled toward a full score.
  double m = clamp((race_seconds - 40) * 0.05, 0, 1);
  // The route mode's choice for this table, by serial; 0 when there is none.
  int route = mode < LINE_ROUTE_MODES && size_t(index) < t.route[mode].size() ? t.route[mode][size_t(index)] : 0;
  int best = -1;
  double best_value = 0;
  for (int i = 0; i < LINE_SLOTS; ++i) {
    RidingLine& l = slots[size_t(i)];
    if (l.points.empty()) continue;
    // Example: cheapest 20 and cost 25 give 0.8. An infinite cost gives 0.
    double score = cost[i] == 0 ? 1 : (std::isfinite(cost[i]) ? cheapest / cost[i] : 0);
    // With m = 0.5, a route line scoring 0.8 rises to 0.9.
    if (route != 0 && l.serial == route) score += (1 - score) * m;
    if (gate_number <= 1) score = 0.2 * score + 0.8;  // from the grid the nearest line counts most
    double match = pilot_path_match(p.path, frame, l);
    // A line picked 1.5 s ago keeps half its score; the path match is not scaled.
    double fresh = clamp(double(race.world_tic - l.last_picked) * TIC_SECONDS / 3, 0, 1);
    double value = fresh * score + match;
    if (race.verbosity >= 2)
      log_message("auto pilot: picking %d score = %f match = %f last_picked = %f\n", l.serial, score, match,
                  double(l.last_picked) * TIC_SECONDS);
    if (best < 0 || value > best_value) best = i, best_value = value;
  }
  RidingLine& winner = slots[size_t(best)];
  winner.last_picked = race.world_tic;
  const LinePoint& end = winner.points.back();
  // Every line ending within 3 ft (9 squared) of the winner's end is stamped too. Lines are
  // shared, so any robot picking here within 3 s sees them all as stale.
  for (RidingLine& l : slots) {
    if (l.points.empty()) continue;
    const LinePoint& e = l.points.back();
    double dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
    if (dx * dx + dy * dy + dz * dz <= 9) l.last_picked = race.world_tic;
  }
  return best;
}

void pilot_path_append(std::vector<LinePoint>& path, const std::vector<LinePoint>& line) {
  if (line.empty()) return;
  if (path.empty()) {
    // Five copies of the first point give the cursor and the frame's place something behind them.
    // They also ensure the next append has the 7 points the joint curve needs.
    path.assign(5, line[0]);
    path.insert(path.end(), line.begin(), line.end());
    return;
  }
  size_t n = path.size();
  // A curve needs the point before its start for the tangent, so a shorter path is appended as is.
  if (n >= 7) {
    // A cubic Hermite curve from the point five before the end to the new
    // start, over the six intervals between them.
    const LinePoint& a = path[n - 6];
    const LinePoint& b = line[0];
    const LinePoint& before = path[n - 7];
    const LinePoint& after = line.size() > 1 ? line[1] : line[0];
    double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    // The start tangent is the central difference per point, times 6 for the curve's six
    // intervals. The end tangent is the line's first step, times 6.
    double ma[3] = {(path[n - 5].x - before.x) / 2 * 6, (path[n - 5].y - before.y) / 2 * 6,
                    (path[n - 5].z - before.z) / 2 * 6};
    double mb[3] = {(after.x - b.x) * 6, (after.y - b.y) * 6, (after.z - b.z) * 6};
    // The points at t = 1/6 to 5/6 are overwritten. The line's first point, at t = 1, arrives with
    // the insert below.
    for (int i = 1; i <= 5; ++i) {
      double t = i / 6.0, t2 = t * t, t3 = t2 * t;
      double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
      LinePoint& q = path[n - 6 + size_t(i)];
      double xyz[3];
      for (int k = 0; k < 3; ++k) xyz[k] = h00 * pa[k] + h10 * ma[k] + h01 * pb[k] + h11 * mb[k];
      q.x = float(xyz[0]), q.y = float(xyz[1]), q.z = float(xyz[2]);
      double speed = std::fabs(a.speed) + (std::fabs(b.speed) - std::fabs(a.speed)) * t;
      double kept = std::min(speed, double(std::fabs(q.speed)));
      // The old point's sign is kept, so a point marked airborne (negative speed) stays airborne.
      q.speed = float(q.speed < 0 ? -kept : kept);
      q.lean = float(a.lean + (b.lean - a.lean) * t);
    }
  }
  path.insert(path.end(), line.begin(), line.end());
}

void pilot_path_fill(RobotPilot& p, int slot, const double frame[3], const PilotRace& race) {
  if (!race.lines || race.lines->tables.empty() || p.finished) return;
  // There are at most four picks per call. Example: 25 points with the cursor at 20 leaves 4
  // ahead, under 10, so another line is picked.
  for (int guard = 0; guard < 4 && int(p.path.size()) - p.cursor - 1 < PILOT_PATH_AHEAD; ++guard) {
    // Tables lie two line gate numbers apart. From the initial -1 the first pick is for gate 1.
    int64_t gate = p.path_end_gate + 2;
    int chosen = pilot_pick(p, slot, gate, frame, race);
    if (chosen < 0) return;  // nothing to follow here: the robot keeps its path
    const RidingLine& l = race.lines->tables[size_t(lines_table_of(race.lines->layout, gate))][size_t(chosen)];
    bool empty = p.path.empty();
    pilot_path_append(p.path, l.points);
    // With the first line the cursor and position start on the padding copies.
    if (empty) p.cursor = 0, p.position = 0;
    // The history shifts down one place and drops its oldest entry.
    for (int k = PILOT_FOLLOWED - 1; k > 0; --k) p.followed[k] = p.followed[k - 1];
    p.followed[0] = PilotFollowed{lines_table_of(race.lines->layout, gate), l.serial, gate};
    p.path_end_gate = gate;
    p.picked += 1;
  }
}

void pilot_path_trim(RobotPilot& p) {
  // At a walk the cursor runs 60 ft ahead over points a couple of feet
  // apart: the points under the frame and just behind it stay, for its
  // place on the path and the lean limits.
  int drop = std::min(p.cursor - PILOT_PATH_BEHIND, int(std::floor(p.position)) - PILOT_PATH_UNDER);
  if (drop <= 0) return;
  p.path.erase(p.path.begin(), p.path.begin() + drop);
  p.cursor -= drop;
  p.position = std::max(0.0, p.position - drop);
}

LinePoint pilot_path_at(const std::vector<LinePoint>& path, double index) {
  if (path.empty()) return LinePoint{};
  double last = double(path.size() - 1);
  index = clamp(index, 0, last);
  size_t i = size_t(std::floor(index));
  // At or past the last point the stored point is returned, its speed sign included.
  if (i >= path.size() - 1) return path.back();
  double f = index - double(i);
  const LinePoint &a = path[i], &b = path[i + 1];
  LinePoint q;
  q.x = float(a.x + (b.x - a.x) * f);
  q.y = float(a.y + (b.y - a.y) * f);
  q.z = float(a.z + (b.z - a.z) * f);
  // Example: speeds -30 and 40 at f = 0.5 give 35.
  q.speed = float(std::fabs(a.speed) + (std::fabs(b.speed) - std::fabs(a.speed)) * f);
  q.lean = float(a.lean + (b.lean - a.lean) * f);
  return q;
}

double pilot_path_position(const RobotPilot& p, const double frame[3]) {
  int n = int(p.path.size());
  if (n < 2) return 0;
  // Only segments from two before the last place to two past the cursor are searched, in x and z.
  int from = std::max(0, int(std::floor(p.position)) - 2);
  int to = std::min(n - 2, std::max(from, p.cursor + 2));
  double best = -1, best_d = 0;
  for (int i = from; i <= to; ++i) {
    const LinePoint &a = p.path[size_t(i)], &b = p.path[size_t(i) + 1];
    double ex = b.x - a.x, ez = b.z - a.z, len2 = ex * ex + ez * ez;
    // The frame is projected onto the segment and clamped to it; a zero-length segment uses its
    // start.
    double t = len2 > 1e-9 ? clamp(((frame[0] - a.x) * ex + (frame[2] - a.z) * ez) / len2, 0, 1) : 0;
    double dx = a.x + ex * t - frame[0], dz = a.z + ez * t - frame[2];
    double d = dx * dx + dz * dz;
    if (best < 0 || d < best_d) best = i + t, best_d = d;
  }
  // When the window is empty (from past n - 2) the old place stands.
  return best < 0 ? p.position : best;
}

void pilot_cursor_step(RobotPilot& p, const double frame[3], const double forward[2], int64_t tic) {
  if (p.cursor >= int(p.path.size()) - 1) return;
  const LinePoint& c = p.path[size_t(p.cursor)];
  // A recovering robot must be within 30 ft of the cursor point on both axes, others within 60 ft.
  double reach = p.stuck == 3 ? 30 : 60;
  double dx = c.x - frame[0], dz = c.z - frame[2];
  if (!(std::fabs(dx) < reach && std::fabs(dz) < reach)) return;
  // Not a point behind a hairpin: one more than 4 ft away where the path
  // runs back towards the rear of the bike.
  const LinePoint& next = p.path[size_t(p.cursor) + 1];
  double run = (next.x - c.x) * forward[0] + (next.z - c.z) * forward[1];
  if (dx * dx + dz * dz > 16 && run < 0) return;
  p.cursor += 1;
  p.cursor_tic = tic;
  // Each advance lowers `stuck`, so three advances end a recovery.
  if (p.stuck > 0) p.stuck -= 1;
}

bool pilot_realign_target(const RobotPilot& p, double target[2]) {
  if (p.path.empty()) return false;
  // A cursor past the end is held to the last point.
  const LinePoint& c = p.path[size_t(std::min(p.cursor, int(p.path.size()) - 1))];
  target[0] = c.x;
  target[1] = c.z;
  return true;
}
