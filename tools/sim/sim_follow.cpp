#include "sim/sim_follow.h"

#include <algorithm>
#include <cmath>

#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_session.h"
#include "track/terrain.h"

namespace {

// The racing line just past the finish: from the last gate the rider passed
// towards the one after it. False when the race has no such gates.
bool line_after_finish(const LapRace& laps, int slot, double from[2], double along[2]) {
  int c = laps_gate_counter(laps, slot);
  const LapGate* a = follow_gate_at(laps, c - 1);
  const LapGate* b = follow_gate_at(laps, c);
  if (!a || !b) return false;
  double dx = b->x - a->x, dz = b->z - a->z, n = std::hypot(dx, dz);
  if (!(n > 1e-6)) return false;
  from[0] = a->x, from[1] = a->z;
  along[0] = dx / n, along[1] = dz / n;
  return true;
}

// Steer and throttle towards a point at a speed: steer sets the lean the
// bike aims for, no more than its speed can hold through a turn of about
// 12 ft radius; the speed falls off in sharp turns, over jumps and on steep
// faces (the helper cannot judge a take-off speed, so it rolls them).
FollowControls ride_towards(const Terrain& terrain, const BikeSim& b, double dx, double dz, double speed_high) {
  const double speed_low = std::min(15.0, speed_high), slow = 9;
  const double lookahead = 30, steep = 0.3;  // ft ahead, and the rise per foot that counts as steep
  FollowControls c;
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
FollowControls pull_off(FollowRider& f, const RaceSession& s, const Terrain& terrain, int slot, const BikeSim& b) {
  const double clear = 12;  // ft beside the line, past the gates' discs
  const double fade = 6;    // s over which the speed falls
  const SimWorld& w = s.world;
  if (f.finished_at < 0) f.finished_at = w.tic;
  double since = double(w.tic - f.finished_at) * TIC_SECONDS;
  double from[2], along[2];
  const LapGate* last = follow_gate_at(s.laps, laps_gate_counter(s.laps, slot) - 1);
  FollowControls c;
  if (!last || !line_after_finish(s.laps, slot, from, along) ||
      follow_off_the_line(s.laps, slot, b) > last->radius + clear || since > 3 * fade) {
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
  return ride_towards(terrain, b, tx - p[0], tz - p[2], speed);
}

}  // namespace

const LapGate* follow_gate_at(const LapRace& laps, int64_t index) {
  int g = laps_sequence_gate(laps, index);
  if (g < 0 || size_t(g) >= laps.gates.size()) return nullptr;
  return &laps.gates[size_t(g)];
}

double follow_off_the_line(const LapRace& laps, int slot, const BikeSim& b) {
  double from[2], along[2];
  if (!line_after_finish(laps, slot, from, along)) return 0;
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  return std::fabs((p[0] - from[0]) * -along[1] + (p[2] - from[1]) * along[0]);
}

FollowControls follow_gates(FollowRider& f, const RaceSession& s, const Terrain& terrain, int slot,
                            const BikeSim& b) {
  FollowControls c;
  if (s.laps.riders[slot].finished) return pull_off(f, s, terrain, slot, b);
  const LapGate* gate = follow_gate_at(s.laps, laps_gate_counter(s.laps, slot));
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
  return ride_towards(terrain, b, dx, dz, 35);
}

void follow_input(BikeSim& b, const FollowControls& c) {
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
