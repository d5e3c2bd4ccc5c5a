#include "sim/sim_follow.h"

#include <algorithm>
#include <cmath>

#include "race/lap_timing.h"
#include "track/terrain.h"

const LapGate* follow_next_gate(const LapRace& race, int slot) {
  int index = laps_sequence_gate(race, laps_gate_counter(race, slot));
  if (index < 0 || size_t(index) >= race.gates.size()) return nullptr;
  return &race.gates[size_t(index)];
}

FollowControls follow_gates(FollowRider& f, const LapRace& race, const Terrain& terrain, int slot,
                            const BikeSim& b) {
  // Speeds: in sharp turns, on straights, and over jumps and steep faces
  // (the helper cannot judge a take-off speed, so it rolls them).
  const double speed_low = 15, speed_high = 35, slow = 9;
  const double lookahead = 30, steep = 0.3;  // ft ahead, and the rise per foot that counts as steep
  FollowControls c;
  const LapGate* gate = follow_next_gate(race, slot);
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  if (!gate) {
    c.v[1] = 0.3f;
    return c;
  }
  double dx = gate->x - p[0], dz = gate->z - p[2];
  double dist = std::sqrt(dx * dx + dz * dz);
  // Aim through the gate: at a point past its centre along its direction.
  if (dist > 8) {
    double reach = std::min(dist * 0.5, 15.0);
    dx += gate->dx * reach;
    dz += gate->dz * reach;
    dist = std::sqrt(dx * dx + dz * dz);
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
  if (f.stuck > 3 * 128) {
    f.stuck = 0;
    f.backing = 3 * 128;
    f.backing_steer = b.controls.steer >= 0 ? -1.0f : 1.0f;
  }
  dVector3 back;
  dBodyVectorToWorld(b.body[BIKE_FRAME], 0, 0, 1, back);
  double fx = -back[0], fz = -back[2];
  double n = std::sqrt(fx * fx + fz * fz);
  if (n < 1e-6) return c;
  fx /= n, fz /= n;
  double ahead = (dx * fx + dz * fz) / dist;
  double side = (dx * -fz + dz * fx) / dist;  // towards the frame's +x side
  double angle = std::atan2(side, ahead);
  // Steer sets the lean the bike aims for: no more than its speed can hold
  // through a turn of about 12 ft radius.
  double hold = std::clamp(std::atan(v * v / (32 * 12.0)) / (3.14159265358979 / 4), 0.15, 1.0);
  c.v[0] = float(std::clamp(angle * 1.5, -hold, hold));
  double target = speed_low + (speed_high - speed_low) * std::pow(std::max(0.0, std::cos(angle)), 4);
  // Jumps and steep faces ahead are rolled over slowly: the helper cannot
  // judge a take-off speed.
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

BikeInput follow_input(FollowRider& f, const FollowControls& c) {
  BikeInput in;
  in.steer = c.v[0];
  in.throttle = c.v[1];
  in.front_brake = c.v[2];
  in.rear_brake = c.v[3];
  in.shift = c.v[4] > 0.5f ? 1 : (c.v[4] < -0.5f ? -1 : 0);
  f.clutch = bike_clutch_ease(f.clutch, c.v[5], 1.0 / 128);
  in.clutch = f.clutch;
  in.dab = c.v[6];
  in.back_up = c.v[7];
  in.lean = c.v[8];
  return in;
}
