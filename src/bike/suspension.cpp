// Fork, shock and rider-spring arithmetic and the crash rule.
#include "bike/suspension.h"

#include <algorithm>
#include <cmath>

#include "bike/bike_spec.h"
#include "bike/rider_params.h"

namespace {

// True only for finite values, so NaN and both infinities fail every guard below that uses it.
bool is_num(double v) { return std::isfinite(v); }

// A force of zero or more gets target velocity SUSPENSION_MOTOR_VELOCITY with limit |force|. A
// negative force gets target velocity 0 with the same limit. Example: force -50 gives velocity 0
// and fmax 50.
SuspensionMotor motor_from(double force) {
  SuspensionMotor m{};
  if (!is_num(force)) return m;  // a broken input gives a motor that neither pushes nor holds
  m.force = force;
  m.velocity = force >= 0 ? SUSPENSION_MOTOR_VELOCITY : 0.0;
  m.fmax = std::fabs(force);
  return m;
}

// One cubic Hermite piece over [x0, x0 + len] from (y0, slope m0) to (y1, slope m1).
LinkagePoint hermite(double x, double x0, double len, double y0, double m0, double y1, double m1) {
  // t runs from 0 to 1 across the piece. At t = 0 the stroke is y0 with slope m0, and at t = 1 it
  // is y1 with slope m1.
  double t = (x - x0) / len;
  double t2 = t * t, t3 = t2 * t;
  LinkagePoint p;
  p.stroke = (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * len * m0 + (-2 * t3 + 3 * t2) * y1 +
             (t3 - t2) * len * m1;
  // This is the derivative of the Hermite basis in t, divided by len to turn it into a slope per
  // unit of x.
  p.slope = ((6 * t2 - 6 * t) * y0 + (3 * t2 - 4 * t + 1) * len * m0 + (-6 * t2 + 6 * t) * y1 +
             (3 * t2 - 2 * t) * len * m1) /
            len;
  return p;
}

double vec_length(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

double suspension_damping(double rate, double hs_compression, double ls_compression, double hs_rebound,
                          double ls_rebound) {
  if (!is_num(rate)) return 0;
  bool compressing = rate < 0;
  double hs = compressing ? hs_compression : hs_rebound;
  double ls = compressing ? ls_compression : ls_rebound;
  // Example: rate -2 (compressing), hs 10, ls 5 gives s = 20, bounds 2.5..160 and a result of +25.
  // At rate 0, s is 0, so the bounds collapse to 0 and the low-speed term gives no force at rest.
  double s = std::fabs(rate) * hs;
  if (!is_num(s) || !is_num(ls)) return 0;
  double lo = std::min(s / 8, 8 * s), hi = std::max(s / 8, 8 * s);  // a negative hs keeps the bounds ordered
  double mag = bike_clamp(s + ls, lo, hi);
  return compressing ? mag : -mag;
}

double suspension_air_spring(double p, double air_gap, double travel) {
  if (!is_num(p) || !is_num(travel) || travel <= 0) return 0;
  double gap = air_gap >= SUSPENSION_MIN_AIR_GAP ? air_gap : SUSPENSION_MIN_AIR_GAP;  // also catches NaN
  if (!is_num(gap)) return 0;
  // Capping c at travel keeps the denominator at least gap, which is positive. A positive p gives
  // a ratio below 1 and so a negative result. Example: gap 0.1, travel 1, p -0.5 gives ratio 1.1 /
  // 0.6.
  double c = std::min(-p, travel);
  double ratio = (gap + travel) / (gap + travel - c);
  return (std::pow(ratio, 1.4) - 1) * SUSPENSION_AIR_SPRING_SCALE;
}

SuspensionMotor suspension_fork(const RiderParams& params, const BikeSpec& bike, double p, double v) {
  double travel = bike.fork_travel;
  if (!is_num(p) || !is_num(travel) || travel <= 0) return SuspensionMotor{};
  if (!is_num(v)) v = 0;
  double d = suspension_damping(v, params.fork_hs_compression, params.fork_ls_compression, params.fork_hs_rebound,
                                params.fork_ls_rebound);
  // p is 0 or less, so the coil force grows as the fork compresses. Example: preload 0.05, p -0.2,
  // rate 100 gives 25 lbf plus damping.
  double f = (params.fork_preload - p) * params.fork_spring_rate + d;
  f += suspension_air_spring(p, params.fork_air_gap, travel);
  // The fade factor is 0 at full extension and reaches 1 at p = -travel / 32. Example: with travel
  // 1 and p = -1/64, the force is halved.
  f *= bike_clamp(-p * 32 / travel, 0, 1);
  return motor_from(f);
}

LinkagePoint suspension_linkage(const BikeSpec& bike, double x) {
  const float* k = bike.linkage;
  // k[2], the shock's travel, is not read here; suspension_shock reads it.
  double split_stroke = k[0], full_stroke = k[1], split = k[3];
  double slope0 = k[4], slope_split = k[5], slope_full = k[6];
  x = is_num(x) ? bike_clamp(x, 0, 1) : 0;
  if (!is_num(split)) split = 0.5;
  // The first piece holds x up to the split (it has length when split > 0);
  // past it the second piece has length 1 - split > 0.
  if (split > 0 && x <= split) return hermite(x, 0, split, 0, slope0, split_stroke, slope_split);
  return hermite(x, split, 1 - split, split_stroke, slope_split, full_stroke, slope_full);
}

SuspensionMotor suspension_shock(const RiderParams& params, const BikeSpec& bike, double a, double w) {
  double travel = bike.linkage[2];
  if (!is_num(a) || !is_num(travel) || travel <= 0) return SuspensionMotor{};
  if (!is_num(w)) w = 0;
  // Hinge angle a (0 or less) maps to a travel fraction of -a / travel, with travel taken from
  // linkage[2].
  LinkagePoint l = suspension_linkage(bike, -a / travel);
  // The shock speed fed to the damper is the hinge rate times the linkage slope at this point.
  double v = w * l.slope;
  double d = suspension_damping(v, params.shock_hs_compression, params.shock_ls_compression, params.shock_hs_rebound,
                                params.shock_ls_rebound);
  // The torque is the fade (the same first 1/32 as the fork) times the slope times the
  // spring-plus-damper force.
  double t = bike_clamp(-a * 32 / travel, 0, 1) * l.slope *
             ((params.shock_preload + l.stroke) * params.shock_spring_rate + d);
  return motor_from(t);
}

SuspensionMotor suspension_stop_catch(const SuspensionMotor& motor, double position, double rate, double stop,
                                      double h) {
  // !(h > 0) also rejects a NaN h. A joint already at or past its stop keeps its motor.
  if (!is_num(position) || !is_num(rate) || !is_num(stop) || !(h > 0) || !(position > stop)) return motor;
  double reach = (stop - position) / h;  // the rate that arrives at the stop in one tic (< 0)
  // Example: position -0.1, stop -0.3, h 1/128 gives reach -25.6 ft/s. A rate of -30 is caught and
  // driven at -25.6 with the 1e6 limit, while a rate of -20 is left alone.
  if (!(rate < reach)) return motor;
  SuspensionMotor m;
  m.force = SUSPENSION_STOP_CATCH_FORCE;
  m.velocity = reach;
  m.fmax = SUSPENSION_STOP_CATCH_FORCE;
  return m;
}

double suspension_damping_share(double hs, double ls, double speed) {
  // With both constants 0 the sum is 0 and the share is 0.
  double den = hs * std::fabs(speed) + ls;
  if (!is_num(den) || den <= 0) return 0;
  double share = ls / den;
  return is_num(share) ? bike_clamp(share, 0, 1) : 0;
}

bool suspension_soft_contact(double kp, double kd, double h, SoftContact& out) {
  out = SoftContact{};
  // Example: kp 1000, kd 50, h 1/128 gives a denominator of 57.8125, cfm of about 0.0173 and erp
  // of about 0.135.
  double den = kd + h * kp;
  if (!is_num(den) || den <= 0) return false;
  out.cfm = 1 / den;
  out.erp = h * kp * out.cfm;
  return true;
}

double suspension_rider_mass_factor(double rider_mass) {
  if (!is_num(rider_mass) || rider_mass <= 0) return 0;
  return rider_mass * 0.21333333333333335;
}

RiderSprings suspension_rider_springs(const RiderParams& params, double rider_mass, const RiderSpringInputs& in) {
  RiderSprings r{};
  double factor = suspension_rider_mass_factor(rider_mass);
  // A mount with no usable mass factor is left as soft as the softest setting
  // of a standard rider rather than given an infinite CFM.
  double mount_den = factor * (30 * params.rider_fore_aft_damping + 5);
  r.mount_cfm = is_num(mount_den) && mount_den > 0 ? 1 / mount_den : 1.0 / 5;

  double m = in.fore_aft_offset, n = in.vertical_offset;
  double dab = is_num(in.dab) ? in.dab : 0, lean = is_num(in.lean) ? in.lean : 0;
  // Non-finite offsets return both springs value-initialised (inactive); only mount_cfm is set.
  if (!is_num(m) || !is_num(n)) return r;

  // Example: n 0.2, dab 0, lean 0.1 gives target 0.1 - 0.1 = 0.
  double g = bike_clamp((1 + dab) * 0.5 * n - lean, -0.75, 0.75);
  r.target = g;
  RiderSpring& fa = r.fore_aft;
  fa.depth = std::fabs(m - g);
  fa.normal = m >= g ? 1.0 : -1.0;
  // Past 0.75 ft either way, the params are ignored and a stiff, damped 2500/2500 spring takes
  // over.
  if (std::fabs(m) > 0.75) {
    fa.kp = 2500;
    fa.kd = 2500;
  } else {
    // Inside the band, stiffness grows with depth and there is no damping.
    fa.kp = fa.depth * 100 + 600 * params.rider_fore_aft_spring;
    fa.kd = 0;
  }
  fa.kp *= factor;
  fa.kd *= factor;
  // A spring at exactly its target holds nothing; as a contact of no depth
  // on a rider at rest against the frame it would only make the step's
  // constraint problem degenerate (its force is zero at its bound), which the
  // solver cannot settle. Likewise below.
  fa.active = fa.depth > 0 && fa.kp > 0 && suspension_soft_contact(fa.kp, fa.kd, TIC_SECONDS, fa.soft);

  RiderSpring& ve = r.vertical;
  // Dab lowers the vertical rest point. Example: n = -0.125 with dab 0 gives e = 0, so the spring
  // has no depth and stays inactive.
  double e = 0.125 - 0.5 * dab + n;
  ve.depth = std::fabs(e);
  ve.normal = e >= 0 ? 1.0 : -1.0;
  if (n > 0.5 || n < -0.75) {
    ve.kp = 2500;
    ve.kd = 2500;
  } else {
    ve.kp = 400 * params.rider_vertical_spring;
    ve.kd = 100 * params.rider_vertical_damping;
  }
  ve.kp *= factor;
  ve.kd *= factor;
  // Unlike the fore-aft spring, this one may be active with kp 0 when kd > 0; erp then comes out
  // 0.
  ve.active = ve.depth > 0 && ve.kp + ve.kd > 0 && suspension_soft_contact(ve.kp, ve.kd, TIC_SECONDS, ve.soft);
  return r;
}

void crash_flight_reset(CrashFlight& f) { f = CrashFlight{}; }

void crash_flight_update(CrashFlight& f, bool airborne, double frame_vy, int tic) {
  if (airborne) {
    // A rider who is airborne now but was not last tic is starting a new flight.
    if (!f.airborne) f.fall_recorded = false;  // a new flight
    if (!f.fall_recorded && frame_vy < 0) {
      f.fall_tic = tic;
      f.fall_recorded = true;
    }
  } else if (f.airborne) {
    f.landing_tic = tic;
    // A flight that only rose must not inherit an older flight's fall.
    if (!f.fall_recorded) f.fall_tic = tic;
  }
  f.airborne = airborne;
}

CrashLimits crash_limits(bool airborne, double air_time, double time_since_landing) {
  if (airborne) return CrashLimits{46.5, 2064};
  // a goes from 0 at 0.559 s of fall to 1 at about 0.685 s. b is 1 up to 0.125 s after landing and
  // 0 from 0.25 s. A long fall landed just now therefore gives t = 1, with limits 31 and 1376;
  // otherwise t is 1.5, matching the airborne limits.
  double a = is_num(air_time) ? bike_clamp((air_time - 0.559) * 7.9365087, 0, 1) : 0;
  double b = is_num(time_since_landing) ? bike_clamp((time_since_landing - 0.25) * -8, 0, 1) : 0;
  double t = 1.5 - 0.5 * a * b;
  return CrashLimits{31 * t, 1376 * t};
}

CrashLimits crash_limits_at(const CrashFlight& f, bool airborne, int tic) {
  // Both times are tic differences turned into seconds.
  double air = (double(f.landing_tic) - f.fall_tic) * TIC_SECONDS;
  double since = (double(tic) - f.landing_tic) * TIC_SECONDS;
  return crash_limits(airborne, air, since);
}

CrashReason crash_check(const CrashFlight& f, const CrashInputs& in) {
  if (in.arcade || in.crash_counter != 0 || in.hold_timer < 0) return CRASH_NONE;
  CrashLimits lim = crash_limits_at(f, in.airborne, in.tic);
  // dv is the rider body's speed relative to the frame at its position.
  double dv = vec_length(in.rider_velocity[0] - in.frame_velocity[0], in.rider_velocity[1] - in.frame_velocity[1],
                         in.rider_velocity[2] - in.frame_velocity[2]);
  if (dv > lim.speed) return CRASH_SPEED;
  // k turns a four-tic velocity change into ft/s². Adding 32 to y makes free fall read 0 and a
  // rider at rest read 32.
  double k = 1 / (4 * TIC_SECONDS);
  double acc = vec_length((in.rider_velocity[0] - in.rider_velocity_4[0]) * k,
                          (in.rider_velocity[1] - in.rider_velocity_4[1]) * k + 32,
                          (in.rider_velocity[2] - in.rider_velocity_4[2]) * k);
  if (acc > lim.acceleration) return CRASH_ACCELERATION;
  return CRASH_NONE;
}

bool crash_upside_down(double rider_up_y, double rider_speed) { return rider_up_y < 0 && rider_speed > 5; }

bool crash_object_touch(int crash_counter, double hold_timer, double rider_speed_squared) {
  return crash_counter == 0 && hold_timer >= 0 && rider_speed_squared > 400;
}

int crash_counter_start(const int32_t knockout[16], int crash_index) {
  // The crash index is limited to 0..15. A null knockout table gives exactly 512.
  int i = std::clamp(crash_index, 0, 15);
  int32_t k = knockout ? std::clamp<int32_t>(knockout[i], 0, 460800) : 0;
  return 512 + k;
}

int crash_counter_step(int counter, double rider_speed) {
  // The counter only falls while the rider body is slower than 2 ft/s; a negative counter becomes
  // 0.
  if (counter > 0 && rider_speed < 2) return counter - 1;
  return counter < 0 ? 0 : counter;
}

// The length is 0 up to counter 128 and 5 from 512 on. Example: counter 320 gives 2.5 ft.
double crash_reel_length(int counter) { return 5 * bike_clamp((counter - 128) / 384.0, 0, 1); }

double crash_hold_step(double hold_timer) {
  // Example: 2.5 becomes 1.5, -0.5 becomes 0, and NaN becomes 0.
  if (!is_num(hold_timer) || std::fabs(hold_timer) < 1) return 0;
  return hold_timer > 0 ? hold_timer - 1 : hold_timer + 1;
}
