// The auto pilot's riding: the personalities, the start at the gate, the
// target speed and lean from the path, the steering and speed controllers,
// recovery when stuck, and the slow-down after the finish.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/physics_world.h"
#include "bike/sim_tic.h"
#include "platform/log.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "robots/autopilot_internal.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double G = 32;  // ft/s^2
constexpr double PILOT_REMOUNT_GRACE_TICS = 256;  // crashes held off after a re-mount
constexpr double PILOT_MOST_LOAD = 2;             // the load factor of the lean law at most
// The aim point lies this many path points (quarter seconds) further ahead
// than the path law's two or three: the bike's lean answers the bars too
// slowly for half a second's look-ahead at speed.
constexpr double PILOT_AIM_EXTRA = 2;
constexpr double PILOT_FINISH_RUN = 150;   // ft of path ridden on after the finish
constexpr double PILOT_FINISH_ASIDE = 26;  // ft off the racing line where it stops

double clamp(double v, double lo, double hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }
double towards(double from, double to, double f) { return from + (to - from) * f; }

const PilotStyle styles[PILOT_PERSONALITIES] = {
    {"alder", 0, 0, 1, 0.2, 0.4},   // (not a robot: alder's ways)
    {"alder", 0, 0, 1, 0.2, 0.4},
    {"birch", 2, 1, 10, 0.2, 0.4},
    {"cedar", 1, 0, 10, 0.0, 0.1},
    {"tester", 3, 3, 1, 0.2, 0.4},
};

// A uniform number in [lo, hi) from the program's generator (24 bits).
double uniform(std::mt19937& random, double lo, double hi) {
  return lo + (hi - lo) * double(random() >> 8) * (1.0 / 16777216.0);
}

// The frame's axes in world coordinates: x (to the side), y (up), z (to the rear).
struct Frame {
  double p[3], v[3], x[3], y[3], z[3];
  double w_local[3];  // angular velocity in frame coordinates
};

Frame frame_of(const BikeSim& b) {
  Frame f;
  dBodyID body = b.body[BIKE_FRAME];
  const dReal* p = dBodyGetPosition(body);
  const dReal* v = dBodyGetLinearVel(body);
  const dReal* R = dBodyGetRotation(body);
  const dReal* w = dBodyGetAngularVel(body);
  for (int k = 0; k < 3; ++k) {
    f.p[k] = p[k], f.v[k] = v[k];
    f.x[k] = R[4 * k + 0], f.y[k] = R[4 * k + 1], f.z[k] = R[4 * k + 2];
  }
  dVector3 local;
  dBodyVectorFromWorld(body, w[0], w[1], w[2], local);
  for (int k = 0; k < 3; ++k) f.w_local[k] = local[k];
  return f;
}

// The direction of travel in x and z ((0, -1) at rest: the bike's own forward).
void travel_direction(const Frame& f, double out[2]) {
  double n = std::hypot(f.v[0], f.v[2]);
  if (n > 0.5) {
    out[0] = f.v[0] / n, out[1] = f.v[2] / n;
    return;
  }
  double fx = -f.z[0], fz = -f.z[2], m = std::hypot(fx, fz);
  if (m > 1e-9)
    out[0] = fx / m, out[1] = fz / m;
  else
    out[0] = 0, out[1] = -1;
}

bool wheel_down(const BikeSim& b, int w) { return b.wheel[w].depth > 0; }

// How fast the front tyre slides over the ground: the contact point's
// velocity along the ground (its part along the normal is the suspension
// working over bumps, not a slide).
double front_slip_speed(const BikeSim& b) {
  const WheelContact& c = b.wheel[0];
  double n = c.velocity.x * c.normal.x + c.velocity.y * c.normal.y + c.velocity.z * c.normal.z;
  double x = c.velocity.x - n * c.normal.x, y = c.velocity.y - n * c.normal.y, z = c.velocity.z - n * c.normal.z;
  return std::sqrt(x * x + y * y + z * z);
}

void set_controls(BikeSim& b, double steer, double throttle, double front, double rear, double clutch, double dab) {
  BikeInput in;
  in.steer = steer;
  in.throttle = throttle;
  in.front_brake = front;
  in.rear_brake = rear;
  in.clutch = clutch;
  in.dab = dab;
  bike_set_input(b, in);
}

// Held at the gate: foot down, clutch in, both brakes, bars straight, no
// automatic shifting, second gear when the bike has one.
void hold(BikeSim& b, double throttle) {
  b.assists.bits &= ~ASSIST_AUTO_SHIFT;
  if (b.model && drivetrain_gear_present(*b.model, 1)) b.drive.gear = 1;
  set_controls(b, 0, throttle, 1, 1, 0, 1);
}

// The push law on a body: its horizontal velocity towards (tx, tz) with strength k.
void push_body(dBodyID body, double tx, double tz, double k) {
  const dReal* v = dBodyGetLinearVel(body);
  double dx = v[0] - tx, dz = v[2] - tz, d = std::hypot(dx, dz);
  if (!(d * d >= 1.0 / 16)) return;
  double f = clamp((d - 0.25) * 0.8, 0, 1) * k / d;
  dBodyAddForce(body, -dx * f, 0, -dz * f);
}

// The bars follow the front wheel's slip, as arcade steering's bar law does.
double bar_term(const BikeSim& b) {
  double angle = dJointGetHingeAngle(b.joint[BIKE_STEERING_HEAD]);
  double rate = dJointGetHingeAngleRate(b.joint[BIKE_STEERING_HEAD]);
  double g = clamp(bike_front_slip_angle(b) - angle, -0.25, 0.25);
  return clamp((8 * g - rate) / 2, -2.0 / 3, 2.0 / 3);
}

// The first point of the first pair of airborne points within 20 after from, or -1.
int jump_ahead(const std::vector<LinePoint>& path, int from) {
  int n = int(path.size());
  for (int i = std::max(from, 0); i + 1 < n && i < from + 20; ++i)
    if (path[size_t(i)].speed < 0 && path[size_t(i) + 1].speed < 0) return i;
  return -1;
}

// Seconds until the path reaches point a from the frame's place on it.
double time_to(const std::vector<LinePoint>& path, double position, int a, double v) {
  double d = 0;
  LinePoint here = pilot_path_at(path, position);
  double px = here.x, pz = here.z;
  for (int i = int(std::floor(position)) + 1; i <= a && i < int(path.size()); ++i) {
    d += std::hypot(path[size_t(i)].x - px, path[size_t(i)].z - pz);
    px = path[size_t(i)].x, pz = path[size_t(i)].z;
  }
  return d / std::max(v, 5.0);
}

// The box a rider sweeps in the next second: from 4 ft behind the frame to
// speed + 4 ft ahead, 4 ft wide; its corners in x and z.
void sweep_box(const double p[3], const double dir[2], double speed, double corners[4][2]) {
  double sx = -dir[1], sz = dir[0];
  double back = -4, ahead = speed + 4;
  const double along[4] = {back, ahead, ahead, back}, side[4] = {-2, -2, 2, 2};
  for (int i = 0; i < 4; ++i) {
    corners[i][0] = p[0] + dir[0] * along[i] + sx * side[i];
    corners[i][1] = p[2] + dir[1] * along[i] + sz * side[i];
  }
}

bool edges_cross(const double a[2], const double b[2], const double c[2], const double d[2]) {
  auto side = [](const double p[2], const double q[2], const double r[2]) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  };
  double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// The farthest corner of a box from p, in x and z.
double box_reach(const double p[3], const double corners[4][2]) {
  double most = 0;
  for (int i = 0; i < 4; ++i) {
    double dx = corners[i][0] - p[0], dz = corners[i][1] - p[2];
    most = std::max(most, dx * dx + dz * dz);
  }
  return std::sqrt(most);
}

// Whether every corner of b lies clear beyond one side of the rectangle a
// (corners in order round it): then no edge of b crosses an edge of a.
bool clear_of(const double a[4][2], const double b[4][2]) {
  for (int axis = 3; axis >= 1; axis -= 2) {  // across first: riders side by side
    double ex = a[axis][0] - a[0][0], ez = a[axis][1] - a[0][1];
    double span = ex * ex + ez * ez, margin = 1e-6 * span + 1e-9;
    int below = 0, above = 0;
    for (int j = 0; j < 4; ++j) {
      double s = (b[j][0] - a[0][0]) * ex + (b[j][1] - a[0][1]) * ez;
      below += s < -margin;
      above += s > span + margin;
    }
    if (below == 4 || above == 4) return true;
  }
  return false;
}

bool boxes_overlap(const double a[4][2], const double b[4][2]) {
  if (clear_of(a, b) || clear_of(b, a)) return false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (edges_cross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return true;
  return false;
}

}  // namespace

void pilot_traffic_read(PilotTraffic& t, const SimWorld& world) {
  if (t.world == &world && t.steps == world.steps && t.riders.size() == world.slots.size()) return;
  t.world = &world;
  t.steps = world.steps;
  t.riders.resize(world.slots.size());
  for (size_t i = 0; i < world.slots.size(); ++i) {
    PilotTrafficRider& r = t.riders[i];
    const BikeSim* o = world.slots[i].bike.get();
    if (!o || !o->body[BIKE_FRAME]) {
      r = PilotTrafficRider{};
      continue;
    }
    Frame f = frame_of(*o);
    r.bike = o;
    for (int k = 0; k < 3; ++k) r.p[k] = f.p[k];
    travel_direction(f, r.dir);
    sweep_box(f.p, r.dir, std::hypot(f.v[0], f.v[2]), r.box);
    r.reach = box_reach(f.p, r.box);
  }
}

const PilotStyle& pilot_style(int personality) {
  return styles[personality > 0 && personality < PILOT_PERSONALITIES ? personality : 1];
}

int pilot_personality_find(const char* name) {
  for (int i = 1; i < PILOT_PERSONALITIES; ++i)
    if (name && strcmp(styles[i].name, name) == 0) return i;
  log_message("auto pilot personality '%s' not found\n", name ? name : "");
  return PILOT_ALDER;
}

void pilot_place(RobotPilot& p, int personality, std::mt19937& random) {
  p = RobotPilot{};
  p.personality = personality;
  p.start.rev_phase = 0;
  p.start.rev_until = uniform(random, 0, 2);
  p.start.hold_until = uniform(random, 5.125, 5.5);
  p.start.launch = -1;  // drawn when the gate drops
}

PilotStartControls pilot_start_controls(RobotPilot& p, double now, double start, std::mt19937& random) {
  PilotStartControls c;
  if (p.start.launch < 0) {
    const PilotStyle& style = pilot_style(p.personality);
    p.start.launch = start + uniform(random, style.delay_low, style.delay_high);
  }
  double launch = p.start.launch;
  if (now < 5) {
    // Revving at the gate: shut for 0-2 s, open for 0.25-0.75 s, shut for
    // 2-2.5 s, and again, until 5 s.
    while (now >= p.start.rev_until && p.start.rev_until < 5) {
      if (p.start.rev_phase == 1) {
        p.start.rev_phase = 2;
        p.start.rev_until = std::min(p.start.rev_until + uniform(random, 2, 2.5), 5.0);
      } else {
        p.start.rev_phase = 1;
        p.start.rev_until += uniform(random, 0.25, 0.75);
      }
    }
    c.hold = true;
    c.throttle = p.start.rev_phase == 1 ? 1 : 0;
    return c;
  }
  if (now < p.start.hold_until && now < launch) {
    c.hold = true;
    return c;
  }
  if (now < launch) {
    c.hold = true;
    c.throttle = 1;
    return c;
  }
  if (now < launch + 2) {
    double a = clamp((now - launch) * 4, 0, 1);
    c.throttle = 1;
    c.clutch = a;
    c.dab = 1 - a;
    c.second_gear = a < 0.75;
    return c;
  }
  c.starting = false;
  c.dab = 0;
  return c;
}

PilotSpeedOut pilot_speed_control(const PilotSpeedIn& in) {
  PilotSpeedOut o;
  if (!in.rear_contact) {
    o.clutch = 0.125;
    if ((in.front_lower && in.pitch_rate < 0) || in.pitch_rate < -PI / 4) {
      o.throttle = in.crashed ? 0 : 1;
    } else {
      o.throttle = 0;
      if (in.front_above_rear > 1 && in.pitch_rate >= -PI / 8) o.clutch = 0, o.rear_brake = 1;
    }
    return o;
  }
  if (in.v < in.target - 1) {
    o.throttle = 1;
  } else if (in.v < in.target) {
    o.throttle = clamp(in.target - in.v, 0, 1);
  } else {
    o.front_brake = o.rear_brake = clamp(in.v - in.target, 0, 1);
  }
  o.clutch = in.gear > 0 ? 1 : clamp((in.rpm - (in.downshift_rpm - 1000)) * 0.001, 0, 1);
  return o;
}

namespace {

PilotSpeedIn speed_inputs(const BikeSim& b, const Frame& f, double v, double target) {
  PilotSpeedIn in;
  in.v = v;
  in.target = target;
  in.rear_contact = wheel_down(b, 1);
  const dReal* front = dBodyGetPosition(b.body[BIKE_FRONT_WHEEL]);
  const dReal* rear = dBodyGetPosition(b.body[BIKE_REAR_WHEEL]);
  in.front_lower = front[1] < rear[1];
  in.front_above_rear = front[1] - rear[1];
  in.pitch_rate = f.w_local[0];
  in.crashed = bike_sim_crashed(b);
  in.gear = b.drive.gear;
  in.rpm = drivetrain_rpm(b.drive);
  in.downshift_rpm = b.model ? b.model->downshift_rpm : 0;
  return in;
}

// Recovery: off the path or stuck. Rides slowly to the cursor point, or
// after 19 s is pushed there by the front wheel; after 40 s starts again
// from the point nearest the frame.
void recover(RobotPilot& p, BikeSim& b, const Frame& f, const PilotRace& race) {
  double since = double(race.world_tic - p.cursor_tic) * TIC_SECONDS;
  if (since > 40) {
    p.stuck = 3;
    p.cursor = std::min(int(std::lround(pilot_path_position(p, f.p))), std::max(0, int(p.path.size()) - 1));
    p.cursor_tic = race.world_tic;
  }
  if (p.path.empty()) {
    set_controls(b, 0, 0, 1, 1, 0, 1);
    return;
  }
  // Where the robot is on its path now: the jump test below looks ahead of
  // it, not of where it was when it left the path (a place that stays put
  // while it recovers, and would hold it in recovery past every jump).
  p.position = pilot_path_position(p, f.p);
  const LinePoint& c = p.path[size_t(std::min(p.cursor, int(p.path.size()) - 1))];
  double v = bike_sim_speed(b);
  double lean = bike_sim_lean_angle(b);
  double roll = f.w_local[2];
  if (since > 19) {
    const dReal* fw = dBodyGetPosition(b.body[BIKE_FRONT_WHEEL]);
    double dx = c.x - fw[0], dz = c.z - fw[2];
    double d = std::hypot(dx, dz);
    if (d > 1e-6) push_body(b.body[BIKE_FRONT_WHEEL], dx / d * 5, dz / d * 5, 2000);
    dBodyAddForce(b.body[BIKE_FRAME], 0, b.params.total_mass * 16, 0);
    double angle = dJointGetHingeAngle(b.joint[BIKE_STEERING_HEAD]);
    double rate = dJointGetHingeAngleRate(b.joint[BIKE_STEERING_HEAD]);
    set_controls(b, clamp(-0.25 * (angle + rate), -1, 1), 0, 0, 0, 0, 1);
    return;
  }
  // The point in frame coordinates: x to the side, z to the rear.
  double d[3] = {c.x - f.p[0], c.y - f.p[1], c.z - f.p[2]};
  double x = d[0] * f.x[0] + d[1] * f.x[1] + d[2] * f.x[2];
  double z = d[0] * f.z[0] + d[1] * f.z[1] + d[2] * f.z[2];
  double most = v < 10 ? 1.0 / 6 : (v < 20 ? (1.0 / 3 + 2.0 / 3 * (v - 10) / 10) / 2 : 0.5);
  // Lean towards the point (a point on the frame's +x side needs a negative lean).
  double target;
  if (std::fabs(x) > -z)
    target = x > 0 ? -most : most;
  else
    target = clamp(x / (2 * z), -most, most);
  double steer = clamp(2 * (roll - 4 * clamp(target - lean, -1, 1)), -1, 1);
  double speed = v < 10 && std::fabs(lean) > 1.0 / 6 ? 5 : 15;
  PilotSpeedOut o = pilot_speed_control(speed_inputs(b, f, v, speed));
  // A bike lying on its side is stood up by the foot first: power would only
  // spin it round on the ground.
  if (v < 10 && std::fabs(lean) > 0.5) o.throttle = 0;
  set_controls(b, steer, o.throttle, o.front_brake, o.rear_brake, o.clutch, v < 10 ? 1 : 0);
  int l = int(std::floor(p.position));
  int jump = jump_ahead(p.path, l);
  if (-z < 4 * std::fabs(x) || (jump >= 0 && jump - l < 8)) p.stuck = 3;
}

// The target speed slowed for a rider in the way ahead.
double rider_ahead(const BikeSim& b, const Frame& f, double v, double V, double turn_centre[2], bool have_centre,
                   const PilotRace& race, double race_seconds) {
  double dir[2];
  travel_direction(f, dir);
  double own[4][2];
  sweep_box(f.p, dir, v, own);
  // Boxes whose corners lie in circles apart cannot meet; the margin keeps
  // rounding on the safe side.
  double own_reach = box_reach(f.p, own);
  PilotTraffic read;
  PilotTraffic& traffic = race.traffic ? *race.traffic : read;
  pilot_traffic_read(traffic, *race.world);
  const BikeSim* nearest = nullptr;
  double nearest_d = 0;
  for (const PilotTrafficRider& o : traffic.riders) {
    if (!o.bike || o.bike == &b) continue;
    double dx = o.p[0] - f.p[0], dz = o.p[2] - f.p[2];
    double reach = (own_reach + o.reach) * (1 + 1e-6) + 1e-6;
    if (dx * dx + dz * dz > reach * reach) continue;
    if (dx * (dir[0] + o.dir[0]) + dz * (dir[1] + o.dir[1]) <= 0) continue;  // not ahead
    if (!boxes_overlap(own, o.box)) continue;
    double dist = std::hypot(dx, dz);
    if (dist > v + 60) continue;  // too far to matter
    if (!nearest || dist < nearest_d) nearest = o.bike, nearest_d = dist;
  }
  if (!nearest) return V;
  const dReal* op = dBodyGetPosition(nearest->body[BIKE_FRAME]);
  const dReal* ov = dBodyGetLinearVel(nearest->body[BIKE_FRAME]);
  // Its speed across the line from the turn centre (along ours when none).
  double g;
  if (have_centre) {
    double rx = op[0] - turn_centre[0], rz = op[2] - turn_centre[1], rn = std::hypot(rx, rz);
    double along = rn > 1e-6 ? (ov[0] * rx + ov[2] * rz) / rn : 0;
    double px = ov[0] - (rn > 1e-6 ? along * rx / rn : 0), pz = ov[2] - (rn > 1e-6 ? along * rz / rn : 0);
    g = std::hypot(px, pz);
    if (px * dir[0] + pz * dir[1] < 0) g = 0;
  } else {
    g = std::max(0.0, ov[0] * dir[0] + ov[2] * dir[1]);
  }
  double R = clamp((race_seconds - 3) / 2, 0, 1) * clamp((120 - std::min(race_seconds, 100.0)) / 100, 0, 1);
  double S = 12 + 8 * R;
  if (nearest_d < S) return std::min(V, g * (1 - R / 4));
  if (V > g) {
    double e = nearest_d - (v - g) * (v - g) / 10;
    if (e < S) V = towards(V, g, clamp((S - e) / 3, 0, 1));
  }
  return V;
}

// The grip of the last friction looked at: the points a robot looks at in
// a step mostly lie on one surface.
struct GripMemo {
  double mu = NAN;
  double grip = 0;
};

// The lean the frame would have standing square to the ground's normal at
// a point (in the frame's lateral plane), and the grip there.
void ground_lean(const PilotRace& race, const Frame& f, double lean, double x, double z, double* normal_lean,
                 double* grip, GripMemo& memo) {
  const SimWorld& w = *race.world;
  TerrainVec n = w.terrain ? terrain_normal(*w.terrain, float(x), float(z)) : TerrainVec{0, 1, 0};
  double nx = n.x * f.x[0] + n.y * f.x[1] + n.z * f.x[2];
  double ny = n.x * f.y[0] + n.y * f.y[1] + n.z * f.y[2];
  *normal_lean = lean - std::atan2(nx, ny);
  double mu = 1;
  if (w.terrain && w.surfaces) {
    int tile = terrain_tile_at(*w.terrain, float(x), float(z));
    int count = surfaces_count(*w.surfaces);
    if (count > 0) mu = surfaces_get(*w.surfaces, std::clamp(tile, 0, count - 1)).friction[0].value;
  }
  if (!(mu == memo.mu)) memo.mu = mu, memo.grip = std::min(std::atan(std::max(mu, 0.0)), 3 * PI / 8);
  *grip = memo.grip;
}

void ride(RobotPilot& p, int slot, BikeSim& b, const Frame& f, const PilotRace& race) {
  double v = bike_sim_speed(b);
  double lean = bike_sim_lean_angle(b);
  double roll = f.w_local[2];
  double race_seconds = double(race.world_tic - race.start_tic) * TIC_SECONDS;
  bool crashed = bike_sim_crashed(b);

  // 1. No progress for 3 s: recover.
  if (double(race.world_tic - p.cursor_tic) * TIC_SECONDS > 3) {
    p.stuck = 3;
    return;
  }
  // 2. Where the frame is on the path, and the speed the path was ridden at there.
  p.position = pilot_path_position(p, f.p);
  int l = int(std::floor(p.position));
  double V = pilot_path_at(p.path, p.position).speed * p.speed_scale;
  // 3. A jump ahead.
  int jump = jump_ahead(p.path, l + 1);
  double jump_time = jump >= 0 ? time_to(p.path, p.position, jump, v) : 1e9;

  // 5. Target lean. The heading basis: f along the travel, s to its side.
  double fd[2];
  travel_direction(f, fd);
  double sx = -fd[1], sz = fd[0];
  auto local = [&](double x, double z, double* o, double* w) {
    double dx = x - f.p[0], dz = z - f.p[2];
    *o = dx * sx + dz * sz;
    *w = dx * fd[0] + dz * fd[1];
  };
  double wheel_load = 0;
  for (int k = 0; k < 2; ++k)
    if (b.wheel[k].has_joint) wheel_load += b.wheel[k].feedback.f1[1];
  // The ground's grip as g's of load: a landing's spike of load says
  // nothing about the turn, so it counts for at most 2.
  double gf = clamp(wheel_load / (G * b.params.total_mass) - 1, 1.0, PILOT_MOST_LOAD);
  double tan_lean = std::tan(lean);
  double rc = std::fabs(tan_lean) > 1e-6 ? -v * v / (G * gf * tan_lean) : 1e6;  // upright: a straight
  rc = clamp(rc, -1e6, 1e6);
  double centre_world[2] = {f.p[0] + sx * rc, f.p[2] + sz * rc};
  double c = 1;
  double ahead;
  if (laps_gate_counter(*race.laps, slot) <= 0) {
    ahead = p.position + PILOT_AIM_EXTRA + 4;  // to the first gate: aim far, no scan
  } else {
    int j = 0;
    int end = std::min(int(p.path.size()), l + 7);
    for (int i = l + 1; i < end; ++i) {
      double o, w;
      local(p.path[size_t(i)].x, p.path[size_t(i)].z, &o, &w);
      if (!(w > 0 && std::fabs(o) <= w / 8)) break;
      ++j;
    }
    c = std::min(1.0, (20.0 - j) / 17);
    ahead = p.position + PILOT_AIM_EXTRA + (j > 4 && std::fabs(lean) < PI / 8 ? 3 : 2);
  }
  LinePoint target = pilot_path_at(p.path, ahead);
  double tx = target.x, tz = target.z;
  if (jump >= 0 && jump_time < 2) {
    double N = clamp(4 - 2 * jump_time, 0, 1);
    LinePoint a = pilot_path_at(p.path, l + 3);
    LinePoint j0 = pilot_path_at(p.path, jump), j3 = pilot_path_at(p.path, jump + 3);
    tx = a.x * (1 - N) + (f.p[0] + (j3.x - j0.x)) * N;
    tz = a.z * (1 - N) + (f.p[2] + (j3.z - j0.z)) * N;
  }
  double o, w, r;
  local(tx, tz, &o, &w);
  if (!(w > 0)) {
    r = o >= 0 ? 10 : -10;
  } else {
    double co = o - rc, cw = w, d = std::hypot(co, cw);
    // The aim is moved out from the circle the bike is on by twice its
    // distance outside it; not when that circle is smaller than the reach
    // to the aim (a slide or a landing), where the move would throw it far.
    if (d > 1e-9 && std::fabs(rc) > std::hypot(o, w)) {
      double k = 2 * (d - std::fabs(rc)) / d;
      o += k * co;
      w += k * cw;
    }
    double o2 = o * o;
    if (std::fabs(o) < 1e-6) o = o < 0 ? -1e-6 : 1e-6, o2 = 1e-12;
    r = (o2 + w * w) / (2 * o);
  }
  double lean_target = std::atan2(-v * v / r, G * gf);
  // Lean limits from the ground ahead and under the front wheel soon.
  double limited = lean_target;
  GripMemo memo;
  for (int i = l + 4; i >= l - 1; --i) {
    double x, z;
    if (i >= l) {
      LinePoint q = pilot_path_at(p.path, i);
      x = q.x, z = q.z;
    } else {
      const dReal* fw = dBodyGetPosition(b.body[BIKE_FRONT_WHEEL]);
      const dReal* fv = dBodyGetLinearVel(b.body[BIKE_FRONT_WHEEL]);
      x = fw[0] + 0.25 * fv[0], z = fw[2] + 0.25 * fv[2];
    }
    double centre, grip;
    ground_lean(race, f, lean, x, z, &centre, &grip, memo);
    limited = clamp(limited, centre - grip, centre + grip);
  }
  if (limited != lean_target) {
    lean_target = limited;
    double t = std::tan(std::fabs(lean_target));
    V = std::min(V, std::sqrt(G * gf * std::fabs(r) * t));
    p.lean_limited_tic = race.world_tic;
  }

  // 4. A rider ahead.
  V = rider_ahead(b, f, v, V, centre_world, std::fabs(rc) < 1e5, race, race_seconds);

  // 7. The throttle scale from the front wheel's slip.
  double scale = wheel_down(b, 0) ? clamp((16 - front_slip_speed(b)) / 16, 0, 1) : 1;
  double rate_limit = c * PI / gf;
  // 6. Near a jump: stay near upright, keep the throttle and the speed.
  if (jump >= 0 && jump_time < 3) {
    double k = clamp((3 - jump_time) / 2, 0, 1);
    double most = PI / 2 - 1.3744469 * k;
    lean_target = clamp(lean_target, -most, most);
    scale = towards(scale, 1, k);
    V = towards(V, std::max(std::fabs(p.path[size_t(std::clamp(l, 0, int(p.path.size()) - 1))].speed) + 2.0, v), k);
    rate_limit = towards(rate_limit, PI / 8, clamp((3 - jump_time) / 3, 0, 1));
  }
  if (v < 7.5) {
    scale = 1;
    lean_target = 0;
  } else if (v < 10) {
    double k = 0.4 * (v - 7.5);
    scale = towards(1, scale, k);
    lean_target *= k;
  }

  // 8. Steering: a lean rate towards the target lean.
  double rate = clamp(4 * c * (lean_target - lean), -rate_limit, rate_limit);
  if (rate * lean < 0) rate = clamp(4 * c * (lean_target - lean), -2 * rate_limit, 2 * rate_limit);
  b.params.restricted_lock = (4 * clamp(std::fabs(rate) / PI, 0, 1) + 1) * PI / 180;
  b.params.full_lock_speed = 1;
  b.params.restricted_lock_speed = 50;
  double bar = bar_term(b);
  double steer;
  if (!wheel_down(b, 0)) {
    steer = bar;
  } else {
    double e = roll - rate + clamp(rate - roll, -0.125, 0.125);
    steer = clamp((e * 4 - bar) * clamp((4 - front_slip_speed(b)) / 4, 0, 1) + bar, -1, 1);
  }

  // 9, 10. Speed and throttle.
  PilotSpeedOut out = pilot_speed_control(speed_inputs(b, f, v, V));
  double want = out.throttle * scale;
  double step = 1.0 / 32;
  bool easing = double(race.world_tic - p.lean_limited_tic) * TIC_SECONDS < 0.125;
  double t = p.throttle;
  if (easing)
    t = want > t ? std::min(want, t + step) : want;
  else
    t = want < t ? std::max(want, t - step) : want;
  // Never power against the brakes: a throttle still falling while both
  // brakes bite throws a slow bike down.
  if (crashed || out.front_brake > 0 || out.rear_brake > 0) t = 0;
  p.throttle = t;
  p.target_speed = V;
  p.target_lean = lean_target;
  // At a walk (stopped behind a rider, say) the foot comes down.
  set_controls(b, steer, t, out.front_brake, out.rear_brake, out.clutch, v < BIKE_SLOW_SPEED ? 1 : 0);
}

// After the finish: the path is cut 150 ft on, and over that run it slows
// from full speed to a quarter and moves 26 ft to the right of the racing
// line, where the robot stops, out of the way of the riders still racing.
void finish_slow_down(RobotPilot& p) {
  int from = std::max(0, int(std::ceil(p.position)));
  int n = int(p.path.size());
  if (n - from < 2) return;
  double run = 0;
  int end = from;
  while (end + 1 < n && run < PILOT_FINISH_RUN) {
    run += std::hypot(p.path[size_t(end) + 1].x - p.path[size_t(end)].x, p.path[size_t(end) + 1].z - p.path[size_t(end)].z);
    ++end;
  }
  if (end - from < 1) return;
  p.path.resize(size_t(end) + 1);
  std::vector<LinePoint> line = p.path;  // the racing line, for the direction at each point
  for (int i = from; i <= end; ++i) {
    double k = double(i - from) / double(end - from);
    LinePoint& q = p.path[size_t(i)];
    double speed = std::fabs(q.speed) * (1 - 0.75 * k);
    q.speed = float(q.speed < 0 ? -speed : speed);
    const LinePoint& a = line[size_t(std::max(i - 1, 0))];
    const LinePoint& c = line[size_t(std::min(i + 1, end))];
    double dx = c.x - a.x, dz = c.z - a.z, len = std::hypot(dx, dz);
    if (len < 1e-6) continue;
    double side = PILOT_FINISH_ASIDE * k * k * (3 - 2 * k);
    q.x += float(-dz / len * side);
    q.z += float(dx / len * side);
  }
}

}  // namespace

void pilot_step(RobotPilot& p, int slot, BikeSim& b, const PilotRace& race) {
  if (!b.model || !b.body[BIKE_FRAME]) return;
  b.assists.bits |= ASSIST_WHEELIE_LIMITER | ASSIST_STOPPIE_LIMITER | ASSIST_FRONT_ANTILOCK | ASSIST_REAR_ANTILOCK |
                    ASSIST_AUTO_SHIFT;
  Frame f = frame_of(b);
  bool crashed = bike_sim_crashed(b);
  if (p.was_crashed && !crashed) {
    // Back on a bike that may lie on its side: a moment without crashes to
    // stand it up, or the rider would be thrown again as it rights.
    b.hold_timer = std::min(b.hold_timer, -PILOT_REMOUNT_GRACE_TICS);
  }
  p.was_crashed = crashed;
  double now = double(race.world_tic) * TIC_SECONDS;
  double start = double(race.start_tic) * TIC_SECONDS;
  std::mt19937& random = *race.random;

  double dir[2];
  travel_direction(f, dir);
  if (race.lines && p.path.empty()) pilot_path_fill(p, slot, f.p, race);
  // The cursor runs ahead along the path from the start: it is also where a
  // robot held at the gate looks, so it must not stay under its wheels.
  pilot_cursor_step(p, f.p, dir, race.world_tic);
  PilotStartControls launch;
  launch.starting = false;
  if (now < start + 5) {
    launch = pilot_start_controls(p, now, start, random);
    if (launch.hold) {
      hold(b, bike_sim_crashed(b) ? 0 : launch.throttle);
      p.cursor_tic = race.world_tic;
      return;
    }
  }

  bool finished = race.laps->riders[slot].finished;
  if (finished && !p.finished) {
    p.finished = true;
    finish_slow_down(p);
  }
  if (p.finished) p.cursor_tic = race.world_tic;  // riding out, never stuck
  pilot_path_fill(p, slot, f.p, race);
  pilot_path_trim(p);

  if (p.path.size() < 2 || (p.finished && p.position >= double(p.path.size()) - 2)) {
    // Nothing to follow (or at the end of the way out after the finish): stop.
    hold(b, 0);
    p.cursor_tic = race.world_tic;
    return;
  }
  if (launch.starting) {
    // Leaving the gate: the clutch let out over a quarter second, full
    // throttle, the foot lifted; the bars keep the bike on its line.
    p.cursor_tic = race.world_tic;
    p.stuck = 0;
    ride(p, slot, b, f, race);
    if (launch.second_gear) {
      b.assists.bits &= ~ASSIST_AUTO_SHIFT;
      if (drivetrain_gear_present(*b.model, 1)) b.drive.gear = 1;
    }
    set_controls(b, b.controls.steer, launch.throttle, 0, 0, launch.clutch, launch.dab);
    p.throttle = launch.throttle;
    return;
  }
  if (p.stuck > 0 && !p.finished) {
    recover(p, b, f, race);
    return;
  }
  ride(p, slot, b, f, race);
}
