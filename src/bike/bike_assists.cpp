// How the rider's controls act on the bike: the steering torque that leans
// and turns it, arcade steering, steering damping, the foot that holds it up
// when slow or stopped, walking it backwards, turning it round after a fall,
// and the rider's physics step that runs them all in order.
#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/physics_world.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Non-finite input maps to 0 instead of spreading NaN. Every player input goes through this, and
// so does the lean indicator.
double clamp01(double v) { return std::isfinite(v) ? bike_clamp(v, 0, 1) : 0; }
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// v with a dead band of +-band taken off.
double dead_band(double v, double band) { return v - bike_clamp(v, -band, band); }

// Unit steering axis in bike coordinates, from the fork lower to the fork upper.
void steering_axis(const BikeSpec& b, double a[3]) {
  // The spec positions are floats, so the differences are taken in double before normalising.
  double d[3] = {double(b.fork_upper_position[0]) - b.fork_lower_position[0],
                 double(b.fork_upper_position[1]) - b.fork_lower_position[1],
                 double(b.fork_upper_position[2]) - b.fork_lower_position[2]};
  double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // If the fork's upper and lower points coincide, the axis falls back to +y, so callers always
  // get a unit vector.
  for (int i = 0; i < 3; ++i) a[i] = n > 0 ? d[i] / n : (i == 1 ? 1 : 0);
}

// A torque about the steering axis: on the front wheel, and its reaction on the frame.
void add_steering_torque(BikeSim& s, double torque) {
  // A non-finite torque is dropped, and s.steering_torque keeps the last value that was applied.
  if (!std::isfinite(torque)) return;
  double a[3];
  steering_axis(*s.model, a);
  dVector3 w;
  // The axis is given in bike coordinates, so it goes to world through the frame's orientation.
  dBodyVectorToWorld(s.body[BIKE_FRAME], a[0], a[1], a[2], w);
  // The wheel and the frame get equal and opposite torques, so the steering adds no net torque to
  // the bike as a whole.
  dBodyAddTorque(s.body[BIKE_FRONT_WHEEL], torque * w[0], torque * w[1], torque * w[2]);
  dBodyAddTorque(s.body[BIKE_FRAME], -torque * w[0], -torque * w[1], -torque * w[2]);
  s.steering_torque = torque;
}

// Takes the frame's angular velocity in its own coordinates. Local z is the bike's long axis, so
// that component is the roll rate used by the steering damping and by dab support.
double roll_rate(const BikeSim& s) {
  const dReal* w = dBodyGetAngularVel(s.body[BIKE_FRAME]);
  dVector3 local;
  dBodyVectorFromWorld(s.body[BIKE_FRAME], w[0], w[1], w[2], local);
  return local[2];
}


// With no terrain, the ground is taken at height 0.
double ground_under(const BikeStepContext& ctx, double x, double z) {
  return ctx.terrain ? terrain_height(*ctx.terrain, float(x), float(z)) : 0;
}

// An angular motor on the frame for this tic, in the contact group.
void frame_motor(BikeSim& s, const BikeStepContext& ctx, const double axis[3], double velocity, double fmax) {
  // A missing world or contact group, or a non-finite target, adds no motor for this tic.
  if (!ctx.physics || !ctx.physics->contacts || !std::isfinite(velocity) || !std::isfinite(fmax)) return;
  dJointID m = dJointCreateAMotor(ctx.physics->world, ctx.physics->contacts);
  // The null second body ties the motor to the static world, so it drives the frame's own angular
  // velocity.
  dJointAttach(m, s.body[BIKE_FRAME], nullptr);
  dJointSetAMotorNumAxes(m, 1);
  // Relative mode 0 fixes the axis in world coordinates.
  dJointSetAMotorAxis(m, 0, 0, axis[0], axis[1], axis[2]);
  dJointSetAMotorParam(m, dParamFMax, fmax);
  dJointSetAMotorParam(m, dParamVel, velocity);
}

// Pushes the frame's horizontal velocity towards (tx, tz) with strength k.
void push(BikeSim& s, double tx, double tz, double k) {
  // Only the horizontal (x, z) velocity is compared with the target. Vertical motion is left
  // alone.
  const dReal* v = dBodyGetLinearVel(s.body[BIKE_FRAME]);
  double dx = v[0] - tx, dz = v[2] - tz;
  double d2 = dx * dx + dz * dz;
  // Differences under 0.25 are ignored, and a NaN also fails this test. The force then ramps from
  // 0 at d = 0.25 to the full k at d = 1.5. For example, at d = 0.875 the ramp is 0.5, so k = 2000
  // gives a 1000 force against the difference.
  if (!(d2 >= 1.0 / 16)) return;
  double d = std::sqrt(d2);
  double f = bike_clamp((d - 0.25) * 0.8, 0, 1) * k / d;
  dBodyAddForce(s.body[BIKE_FRAME], -dx * f, 0, -dz * f);
}

// The speed up to which the foot may come down.
double dab_speed_limit(const BikeSim& s) {
  double limit = s.params.max_dab_speed;
  // After a long negative hold_timer, the limit is raised to at least 75. A NaN max_dab_speed is
  // replaced too, because !(NaN > 75) is true.
  if (s.hold_timer <= -512 && !(limit > 75)) limit = 75;
  return finite_or(limit, 0);
}

// A back-up request counts only below BIKE_SLOW_SPEED.
bool backing_up(const BikeSim& s, double v) { return s.controls.back_up > 0 && v < BIKE_SLOW_SPEED; }

// Builds the steering torque as 1.5 × (C + D), where C is the balance term and D is the rider's
// term, and clamps it to [lower, upper]. It then updates the lean indicator that bike_dab_support
// reads later in the same step.
void simulation_steering(BikeSim& s, const BikeStepContext& ctx) {
  const RiderParams& p = s.params;
  const double steer = s.controls.steer;
  const double lean = bike_sim_lean_angle(s);
  const double angle = dJointGetHingeAngle(s.joint[BIKE_STEERING_HEAD]);
  const double sigma = bike_front_slip_angle(s);
  const double V = bike_front_rolling_speed(s);
  const double kappa = bike_steering_lock(s, ctx);
  const double F = finite_or(p.max_steering_force, 0);
  const WheelContact& front = s.wheel[0];

  double lower = -F, upper = F;
  const dReal* fp = dBodyGetPosition(s.body[BIKE_FRONT_WHEEL]);
  // This is the gap under the front tyre: the wheel centre's height above the ground less its
  // outer radius R + r.
  double above = fp[1] - ground_under(ctx, fp[0], fp[2]) - (front.R + front.r);
  // Near the ground at speed, the allowed torque band narrows once the slip passes the lock. k2
  // grows from kappa in contact to π/4 at a gap of 0.5. Example: kappa 0.3 and gap 0 give k2 0.3
  // and S 0.3525. A slip of 0.33 gives a ratio of 0.4286, so lower = −0.2857F. The bound rises
  // from −F at sigma = k2 to +0.25F at sigma = S.
  if (V > 1 && above < 0.5) {
    double k2 = kappa + (PI / 4 - kappa) * bike_clamp(2 * above, 0, 1);
    double S = 1.125 * k2 + 0.015;
    if (sigma > k2) lower = (0.25 - 1.25 * bike_clamp((sigma - S) / (k2 - S), 0, 1)) * F;
    if (sigma < -k2) upper = (1.25 * bike_clamp((sigma + S) / (S - k2), 0, 1) - 0.25) * F;
  }

  double D = steer * p.steering_strength * p.direct_steering;
  double C;
  double wheel_rate = dJointGetHingeAngleRate(s.joint[BIKE_FRONT_AXLE]);
  // When the front wheel is airborne or turning slower than π/4 rad/s, only a centring spring
  // acts. The landing multiplier is also re-armed, so the next landing starts fully damped.
  if (!(front.depth > 0) || !(std::fabs(wheel_rate) >= PI / 4)) {
    s.landing_multiplier = p.land_damping_factor;
    C = angle * -50;
  } else {
    // The value is read before the decay, so this tic uses the previous multiplier.
    double multiplier = s.landing_multiplier;
    if (s.landing_multiplier > 1 && p.land_damping_falloff != 0) {
      // Decays linearly to 1 over land_damping_falloff. Example: factor 3, falloff 0.5 and h 0.01
      // drop it by 0.04 per tic, so it reaches 1 after 50 tics.
      s.landing_multiplier -= (p.land_damping_factor - 1) * ctx.h / p.land_damping_falloff;
      s.landing_multiplier = std::max(s.landing_multiplier, 1.0);
    }
    double w = roll_rate(s);
    double Rd = p.roll_damping * multiplier * w;
    double Lv = p.leveling * lean;
    double v = bike_sim_speed(s);
    // Below slow_damping_speed, both terms are scaled linearly from slow_damping_factor at
    // standstill up to 1. Example: factor 0.2 at half that speed gives 0.6.
    if (v < p.slow_damping_speed && p.slow_damping_speed > 0) {
      double k = p.slow_damping_factor + (1 - p.slow_damping_factor) * std::min(v / p.slow_damping_speed, 1.0);
      Rd *= k;
      Lv *= k;
    }
    // True when the roll rate carries the lean further from upright. Past roll_limit_angle, the
    // damping then grows linearly with the excess lean.
    bool further = (lean >= 0 && w >= 0) || (lean < 0 && w < 0);
    if (further && std::fabs(lean) > p.roll_limit_angle)
      Rd *= p.roll_limit_factor * (std::fabs(lean) - p.roll_limit_angle) + 1;
    C = Lv + Rd;
    // Blends in a controller that steers for a roll rate. The target lean −steer·roll_limit_angle
    // is turned into a clamped target rate. The rate error has a 0.125 dead band and saturates at
    // ±strength past 0.25. Example: an error of 0.1 gives 0.4·strength.
    if (p.direct_steering < 1) {
      double target = -steer * p.roll_limit_angle;
      double t = 2.5 * (target - lean);
      double c = t * lean < 0 ? 9.817477 : 3.926991;  // back towards upright may roll faster
      t = bike_clamp(t, -c, c);
      double e = dead_band(w - t, 0.125);
      double strength = p.steering_strength;
      double X = e < -0.25 ? -strength : (e > 0.25 ? strength : 4 * strength * e);
      D = p.direct_steering * D + (1 - p.direct_steering) * X;
    }
  }
  // While hold_timer is positive, the balance term is capped. The cap falls to 0 once hold_timer
  // reaches 64.
  if (s.hold_timer > 0) {
    double limit = 200 * bike_clamp((64 - s.hold_timer) / 64, 0, 1);
    C = bike_clamp(C, -limit, limit);
  }
  double torque = 1.5 * (C + D);
  // If lower passes upper, lower wins.
  torque = std::max(lower, std::min(upper, torque));
  add_steering_torque(s, torque);

  // Lean indicator.
  double q = bike_clamp((V - 5) / 10, 0, 1);
  // The slip window opens as the front rolling speed goes from 5 to 15 (q runs 0 to 1). Below 5,
  // only the bar angle can drive the indicator.
  double z = 0.25 * q * kappa;
  double w = (0.375 * q + 0.125) * kappa;
  double value;
  if (lean < 0) {
    double slip = w > 1e-9 ? std::min((sigma - z) / w, 1.0) : 0;
    // The bar-angle part runs from 0 at π/12 to 1 at π/6. The result is the larger of the slip
    // share and the bar-angle share. With kappa at 0, the slip share counts as 0.
    value = std::max(slip, bike_clamp((angle + PI / 12) * -12 / PI, 0, 1));
  } else {
    double slip = w > 1e-9 ? std::min(-(sigma + z) / w, 1.0) : 0;
    value = std::max(slip, bike_clamp((angle - PI / 12) * 12 / PI, 0, 1));
  }
  s.lean_indicator = clamp01(value);
}

// If the bike is well clear of the ground at the point it reaches after one time unit, arcade
// steering only centres the bars and adds the direct steer. Otherwise a world-axis motor sets the
// roll, a torque drives the bars toward a slip-based target, and a drag on the tail damps yaw.
void arcade_steering(BikeSim& s, const BikeStepContext& ctx) {
  const RiderParams& p = s.params;
  const double steer = s.controls.steer;
  const double angle = dJointGetHingeAngle(s.joint[BIKE_STEERING_HEAD]);
  dBodyID frame = s.body[BIKE_FRAME];
  const dReal* pos = dBodyGetPosition(frame);
  const dReal* vel = dBodyGetLinearVel(frame);
  double ahead = pos[1] + vel[1] - 16 - ground_under(ctx, pos[0] + vel[0], pos[2] + vel[2]);
  if (!(s.wheel[0].depth > 0) && ahead >= s.model->frame_position[1]) {
    add_steering_torque(s, (angle * -50 + p.direct_steering * steer * p.steering_strength) * 1.5);
    return;
  }
  double lean = bike_sim_lean_angle(s);
  // off is 0 when the lean equals −π/4·steer, so full steer asks for a π/4 lean.
  double off = PI / 4 * steer + lean;
  // The rate saturates once |off| ≥ 1/16. It is scaled from 1.5 at roll_damping 40 or less down to
  // 1.0 at 80 or more. Example: off 0.03 with roll_damping 60 gives 0.48 × 1.25 = 0.6.
  double speed = std::min(std::fabs(off), 1.0 / 16) * 16 * (1.5 - 0.5 * bike_clamp((p.roll_damping - 40) * 0.025, 0, 1));
  dVector3 z;
  dBodyVectorToWorld(frame, 0, 0, 1, z);
  const double axis[3] = {z[0], z[1], z[2]};
  frame_motor(s, ctx, axis, off > 0 ? -speed : speed, 1000);

  // The bar error is front slip minus half the steer minus the bar angle, clamped to ±0.25 with a
  // 1/32 dead band.
  double g = dead_band(bike_clamp(bike_front_slip_angle(s) - 0.5 * steer - angle, -0.25, 0.25), 1.0 / 32);
  double u = dead_band(8 * g - dJointGetHingeAngleRate(s.joint[BIKE_STEERING_HEAD]), 1.0 / 2400);
  // Saturates at ±2/3 beyond |u| > 4/3 and is u/2 inside, so it is continuous at the edges.
  double k = u < -4.0 / 3 ? -2.0 / 3 : (u > 4.0 / 3 ? 2.0 / 3 : u / 2);
  add_steering_torque(s, p.steering_strength * k);

  dVector3 tail;
  // Velocity of the frame point 20 along +z, which is behind the bike since forward is −z. Pushing
  // against it damps tail swing.
  dBodyGetRelPointVel(frame, 0, 0, 20, tail);
  dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}

// The lean beyond which a slow bike counts as fallen over: no rider leans
// this far below walking pace, where it would take a turn under a foot wide.
constexpr double REALIGN_LEAN = PI / 4;
// Bars turned this far are the rider's own steering.
constexpr double REALIGN_STEER = 0.25;

// Turning a fallen bike round towards the course. It starts only on a bike
// that is down (leaning past REALIGN_LEAN below walking pace) and goes on
// while the bike is stood up, until the bike faces the course, rolls at
// walking pace or its rider steers or backs up. An upright bike ridden or
// held below walking pace is never turned under its rider, and the foot's
// righting force is never withheld while the bike turns, so the assist can
// neither topple a bike nor fight the bars.
void realign(BikeSim& s, const BikeStepContext& ctx, double lean) {
  const BikeAssistHooks* hooks = ctx.assists;
  // While the hook reports a finish, nothing is done and the realigning flag is left as it is.
  if (hooks && hooks->finish_check && std::fabs(lean) > PI / 8 && std::fabs(lean) < 1.0995574 &&
      hooks->finish_check(hooks->context, s))
    return;
  // Turning auto-align off, a back-up request over 0.125 or bars at REALIGN_STEER or more all
  // cancel realigning.
  if (!(s.assists.bits & ASSIST_AUTO_ALIGN) || s.controls.back_up > 0.125 ||
      std::fabs(s.controls.steer) >= REALIGN_STEER) {
    s.realigning = false;
    return;
  }
  // The flag latches here and stays set on later tics, even after the bike is stood up.
  if (std::fabs(lean) > REALIGN_LEAN) s.realigning = true;
  if (!s.realigning) return;
  double target[2];
  // Nothing turns unless a hook supplies a target (x, z).
  if (!hooks || !hooks->realign_target || !hooks->realign_target(hooks->context, s, target)) return;
  if (!std::isfinite(target[0]) || !std::isfinite(target[1])) return;
  dBodyID frame = s.body[BIKE_FRAME];
  dVector3 z;
  dBodyVectorToWorld(frame, 0, 0, 1, z);
  double n = std::sqrt(z[0] * z[0] + z[2] * z[2]);
  // The heading is undefined when the frame's z axis is nearly vertical.
  if (n < 1.0 / 32) return;
  double hx = z[0] / n, hz = z[2] / n;
  const dReal* p = dBodyGetPosition(frame);
  double dx = target[0] - p[0], dz = target[1] - p[2];
  // Forward is −z, so dot < 0 means the target lies ahead. The sign of cross picks the turn
  // direction.
  double dot = dx * hx + dz * hz;
  double cross = hz * dx - hx * dz;
  // The bike turns twice as fast while hold_timer is negative.
  double speed = s.hold_timer < 0 ? PI : PI / 2;
  // The motor strength scales with the total mass, so heavy and light bikes turn alike.
  double fmax = 320 * s.params.total_mass;
  const double up[3] = {0, 1, 0};
  // Inside the cone ahead where |cross| < 0.25|dot|, the strength fades as the heading lines up.
  // Example: cross/dot = −0.1 gives 0.4·fmax.
  if (dot < 0 && std::fabs(cross) < -0.25 * dot) {
    frame_motor(s, ctx, up, cross >= 0 ? -speed : speed, fmax * std::fabs(4 * cross / dot));
    // Facing the course and back up: done.
    if (std::fabs(lean) < PI / 16) s.realigning = false;
    return;
  }
  frame_motor(s, ctx, up, cross >= 0 ? -speed : speed, fmax);
  // Lift the weight off the wheels in the air so the bike can pivot on the other.
  for (const WheelContact& w : s.wheel)
    if (!(w.depth > 0)) dBodyAddForce(w.body, 0, s.params.total_mass * 32, 0);
}

}  // namespace

// Sanitises the raw input. A crash zeroes throttle, dab, back-up and lean. A non-finite clutch
// becomes 1, and other non-finite values become 0. The cleaned copy is kept in s.player so
// bike_restore_input can undo the assists' overrides every tic.
void bike_set_input(BikeSim& s, const BikeInput& in) {
  bool crashed = s.crash_counter > 0;
  BikeInput p;
  p.steer = bike_clamp(finite_or(in.steer, 0), -1, 1);
  p.throttle = crashed ? 0 : clamp01(in.throttle);
  p.front_brake = clamp01(in.front_brake);
  p.rear_brake = clamp01(in.rear_brake);
  p.clutch = std::isfinite(in.clutch) ? bike_clamp(in.clutch, 0, 1) : 1;
  p.dab = crashed ? 0 : clamp01(in.dab);
  p.back_up = crashed ? 0 : clamp01(in.back_up);
  p.lean = crashed ? 0 : bike_clamp(finite_or(in.lean, 0), -1, 1);
  // Only the sign of shift is kept.
  p.shift = in.shift > 0 ? 1 : (in.shift < 0 ? -1 : 0);
  s.player = p;
  s.controls.steer = p.steer;
  s.controls.dab = p.dab;
  s.controls.back_up = p.back_up;
  s.controls.lean = p.lean;
  s.drive.throttle = p.throttle;
  s.drive.front_brake = p.front_brake;
  s.drive.rear_brake = p.rear_brake;
  s.drive.clutch = p.clutch;
  if (s.model) drivetrain_shift(s.drive, *s.model, p.shift, crashed);
}

// Engagement rises toward the lever's target by at most 4h per call but drops to it at once.
// Example: engagement 0.2 with lever 0 and h 0.01 gives 0.24.
double bike_clutch_ease(double engagement, double lever, double h) {
  double target = clamp01(1.0 - finite_or(lever, 0) * 1.1428571428571428);
  return target > engagement ? std::min(target, engagement + 4 * h) : target;
}

// Measures the front wheel's velocity in fork-upper coordinates. q is the x component of v × axis.
// It returns 0 when v[0]² + q² ≤ 1, or when that sum is NaN.
double bike_front_slip_angle(const BikeSim& s) {
  if (!s.model) return 0;
  const dReal* vw = dBodyGetLinearVel(s.body[BIKE_FRONT_WHEEL]);
  dVector3 v;
  dBodyVectorFromWorld(s.body[BIKE_FORK_UPPER], vw[0], vw[1], vw[2], v);
  double a[3];
  steering_axis(*s.model, a);
  double q = v[1] * a[2] - v[2] * a[1];
  if (!(v[0] * v[0] + q * q > 1)) return 0;
  return -std::atan2(v[0], q);
}

double bike_front_rolling_speed(const BikeSim& s) {
  if (!s.model) return 0;
  // Signed: the outer radius times the front axle's hinge rate.
  return (s.wheel[0].R + s.wheel[0].r) * dJointGetHingeAngleRate(s.joint[BIKE_FRONT_AXLE]);
}

// The restricted lock is divided by the front surface's friction (floor 0.125, NaN taken as 1) and
// capped at π/4. It then moves toward π/4 at low speed.
double bike_steering_lock(const BikeSim& s, const BikeStepContext& ctx) {
  const RiderParams& p = s.params;
  const SurfaceTable& table = surfaces_or_empty(ctx.surfaces);
  double mu0 = surfaces_get(table, s.wheel[0].surface).friction[0].value;
  double restricted = std::min(p.restricted_lock / std::max(finite_or(mu0, 1), 0.125), PI / 4);
  double V = bike_front_rolling_speed(s);
  double share = 0;
  if (p.full_lock_speed > 0) {
    // share is 1 at or below full_lock_speed and 0 from max(1 + full_lock_speed,
    // restricted_lock_speed) up. Example: full 5, restricted speed 20, lock 0.2, μ 1 and V 10 give
    // share 0.333, so kappa = 0.395.
    double o = 1 / std::max(1 + p.full_lock_speed, p.restricted_lock_speed);
    double den = 1 / p.full_lock_speed - o;
    share = den > 0 ? std::min((1 / std::max(1.0, V) - o) / den, 1.0) : 1.0;
  }
  double kappa = restricted + (PI / 4 - restricted) * std::max(share, 0.0);
  return finite_or(kappa, PI / 4);
}

void bike_steering_step(BikeSim& s, const BikeStepContext& ctx) {
  // Does nothing with no model or while crashed.
  if (!s.model || s.crash_counter > 0) return;
  if (s.params.arcade)
    arcade_steering(s, ctx);
  else
    simulation_steering(s, ctx);
}

// Damps every part of the front wheel's angular velocity except its spin about its own axle, with
// the reaction on the frame. Steering and wobble are damped; rolling is not.
void bike_steering_damping(BikeSim& s) {
  if (!s.model || s.crash_counter > 0) return;
  dBodyID wheel = s.body[BIKE_FRONT_WHEEL];
  const dReal* w = dBodyGetAngularVel(wheel);
  dVector3 a;
  dBodyVectorToWorld(wheel, 1, 0, 0, a);
  double along = a[0] * w[0] + a[1] * w[1] + a[2] * w[2];
  double k = s.params.steering_damping;
  double t[3];
  for (int i = 0; i < 3; ++i) t[i] = -k * (w[i] - along * a[i]);
  if (!std::isfinite(t[0] + t[1] + t[2])) return;
  dBodyAddTorque(wheel, t[0], t[1], t[2]);
  dBodyAddTorque(s.body[BIKE_FRAME], -t[0], -t[1], -t[2]);
}

void bike_slow_assists(BikeSim& s, const BikeStepContext& ctx) {
  if (!s.model) return;
  bool crashed = s.crash_counter > 0;
  double v = bike_sim_speed(s);
  dBodyID frame = s.body[BIKE_FRAME];
  // Walking the bike back forces the foot down. The push rises and falls with tic modulo 128 (the
  // double modulo keeps negative tics in range). It is aimed along +z, which is backwards, and a
  // world-y motor yaws the bike by the steer.
  if (backing_up(s, v)) {
    s.controls.dab = crashed ? 0 : 1;
    int64_t tic = ctx.tic;
    double w = (1 - std::cos(double(((tic % 128) + 128) % 128) * 0.049473900056532176)) / 2;
    // Example: start_tic 100 gives 256. Before that tic, only the first 128 of every 512 tics
    // push.
    int64_t first = ((ctx.start_tic + 128 + 127) / 128) * 128;  // first multiple of 128 at or after start + 128
    if (tic < first && ((tic % 512) + 512) % 512 >= 128) w = 0;
    dVector3 z;
    dBodyVectorToWorld(frame, 0, 0, 1, z);
    push(s, 4 * w * z[0], 4 * w * z[2], 2000);
    const double up[3] = {0, 1, 0};
    frame_motor(s, ctx, up, w * (-s.controls.steer * PI / 2), 2000);
    return;
  }
  if (!(s.assists.bits & ASSIST_AUTO_DAB)) return;
  double limit = dab_speed_limit(s);
  if (v > limit) return;
  double lean = std::fabs(bike_sim_lean_angle(s));
  // Above lean speed, the foot stays up while the lean is below a bound that runs from 0 at speed
  // 15 to π/4 at 30. Example: at 22.5 the bound is π/8.
  if (v > BIKE_LEAN_SPEED && lean < bike_clamp((v - 15) / 15, 0, 1) * PI / 4) return;
  bool off_power = s.drive.throttle == 0 || s.drive.clutch <= 0;
  if (off_power || v < BIKE_SLOW_SPEED || lean > PI / 16) {
    // The wanted dab is 1 at standstill and 0 at the limit. max keeps a larger player dab.
    double want = limit > 0 ? bike_clamp((limit - v) / limit, 0, 1) : 0;
    s.controls.dab = crashed ? 0 : std::max(s.controls.dab, want);
    bool grounded = s.wheel[0].depth > 0 && s.wheel[1].depth > 0;
    // Parks the bike with full brakes and a push toward zero horizontal velocity.
    // bike_restore_input puts the brakes back after the step.
    if (v < BIKE_SLOW_SPEED && grounded && off_power) {
      s.drive.front_brake = s.drive.rear_brake = 1;
      push(s, 0, 0, 1000);
    }
  }
}

void bike_dab_support(BikeSim& s, const BikeStepContext& ctx) {
  // Cleared on every call, so it is true only on a tic when the foot held the bike.
  s.dabbing = false;
  if (!s.model || s.crash_counter > 0 || !(s.controls.dab > 0) || s.params.arcade) return;
  double v = bike_sim_speed(s);
  if (v >= BIKE_SLOW_SPEED && s.hold_timer > 0) return;
  dBodyID frame = s.body[BIKE_FRAME];
  const dReal* rp = dBodyGetPosition(s.body[BIKE_RIDER]);
  if (!(s.wheel[0].depth > 0) && rp[1] - ground_under(ctx, rp[0], rp[2]) > 5.5) return;
  double limit = dab_speed_limit(s);
  if (v > limit) return;
  double lean = bike_sim_lean_angle(s);
  bool both_down = s.wheel[0].depth > 0 && s.wheel[1].depth > 0;
  // Above lean speed, the foot holds only with both wheels down and a lean of at least 3π/16.
  if (v > BIKE_LEAN_SPEED && (!both_down || std::fabs(lean) < 3 * PI / 16)) return;

  s.dabbing = true;
  // The foot lowers at 8h per tic up to 1.
  s.controls.foot_down = std::min(s.controls.foot_down + 8 * ctx.h, 1.0);
  if (v < BIKE_SLOW_SPEED)
    realign(s, ctx, lean);
  else
    s.realigning = false;

  // P is a target roll rate of π/8 toward upright. It is tripled when auto-dab is on and
  // hold_timer is negative, and scaled down below a lean of π/16. e is a ±400 push applied only
  // until the roll rate reaches P, and it tapers below π/32.
  double P = (lean > 0 ? -1 : 1) * PI / 8;
  if ((s.assists.bits & ASSIST_AUTO_DAB) && s.hold_timer < 0) P *= 3;
  if (std::fabs(lean) < PI / 16) P *= std::fabs(lean) * 16 / PI;
  double w = roll_rate(s);
  double e = 0;
  if (P > 0 && w < P) e = -400;
  if (P < 0 && w > P) e = 400;
  if (std::fabs(lean) < PI / 32) e *= std::fabs(lean) * 32 / PI;
  // Unless the bike is being walked back, the push needs the rider to steer more than halfway
  // toward P's side (k runs 0 to 1 over steer 0.5 to 1). It also acts when the lean exceeds term,
  // reaching full effect 0.25 past it.
  if (!backing_up(s, v)) {
    double lean_limit = s.params.roll_limit_angle;
    double term;
    if (v >= limit) {
      // Above the dab limit, term is 5π/2, which is more than any lean, so only steering enables
      // the push.
      term = 5 * PI / 2;
    } else if (v > BIKE_LEAN_SPEED) {
      double span = limit * limit - 225;
      double f = span > 0 ? bike_clamp((v * v - 225) / span, 0, 1) : 1;
      term = 1.25 * (lean_limit + (2 * PI - lean_limit) * f);
    } else {
      double f = limit > 0 ? std::min(v * v / (limit * limit), 1.0) : 1;
      // Below lean speed, term rises steeply toward 1.25·roll_limit_angle. Example: v/limit = 0.25
      // gives 87% of it.
      term = 1.25 * lean_limit * (1 - std::pow(1 - f, 32));
    }
    double d = std::fabs(lean) - term;
    double b = bike_clamp(4 * d, 0, 1);
    double steer = P >= 0 ? -s.controls.steer : s.controls.steer;
    double k = bike_clamp((steer - 0.5) * 2, 0, 1);
    e *= k * (1 - b) + b;
    // Uses the lean indicator set by the steering step earlier in this same tic.
    if (v > BIKE_SLOW_SPEED) e *= s.lean_indicator;
  }
  if (e == 0 || !std::isfinite(e)) return;
  dVector3 up;
  dBodyVectorToWorld(frame, 0, 1, 0, up);
  // When the frame's up axis is tilted past about 45°, only a lift at frame point (0, 4, 0) is
  // applied. Otherwise a smaller lift plus a sideways push along the frame's x axis.
  if (up[1] < 0.707) {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(e), 0, 0, 4, 0);
  } else {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(e) / 8, 0, 0, 4, 0);
    dBodyAddRelForceAtRelPos(frame, e, 0, 0, 0, 4, 0);
  }
}

// Resets dab and brakes to the player's values, so the assists' overrides last one step. A crash
// keeps dab at 0.
void bike_restore_input(BikeSim& s) {
  s.controls.dab = s.crash_counter > 0 ? 0 : clamp01(s.player.dab);
  s.drive.front_brake = clamp01(s.player.front_brake);
  s.drive.rear_brake = clamp01(s.player.rear_brake);
}

void bike_physics_step(BikeSim& s, const BikeStepContext& ctx) {
  if (!s.model) return;
  // A bike that is not simulated only moves its feet.
  if (!bike_sim_simulated(s)) {
    bike_feet_step(s, ctx);
    return;
  }
  // The run is marked spoiled if the bike is slow more than 256 tics after start.
  if (ctx.tic > ctx.start_tic + 256 && bike_sim_speed(s) < BIKE_SLOW_SPEED) s.spoiled = true;
  s.hold_timer = crash_hold_step(s.hold_timer);
  bike_crash_detect(s, ctx);
  bike_crashed_step(s, ctx);
  // The order matters. The slow assists set dab and brakes before the drivetrain and dab support
  // read them. Steering writes the lean indicator that dab support reads. The restore runs after
  // all the assists.
  bike_slow_assists(s, ctx);
  bike_rider_spring_step(s, ctx);
  bike_suspension_step(s);
  bike_steering_step(s, ctx);
  bike_drivetrain_step(s, ctx);
  bike_steering_damping(s);
  bike_joint_balance(s, ctx);
  bike_dab_support(s, ctx);
  bike_restore_input(s);
  // The foot rises at 8h per tic when neither a dab was asked for nor the foot held the bike.
  if (!(s.controls.dab > 0) && !s.dabbing) s.controls.foot_down = std::max(0.0, s.controls.foot_down - 8 * ctx.h);
  bike_feet_step(s, ctx);
  bike_store_rider_velocity(s, ctx.tic);
}
