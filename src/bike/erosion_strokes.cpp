// Dig samples from a wheel's contact, averaged along its path into strokes
// that are packed and handed on.
#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "bike/erosion.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// (x - low) / (high - low) clamped to 0..1; equal limits make a step that
// is already full at the limit.
double ramp(double x, double low, double high) {
  // Equal limits divide by zero: x above gives +infinity and x below gives -infinity, which the
  // clamp turns into 1 and 0. Only x == low == high, or a NaN argument, gives NaN. Example: low 2,
  // high 6, x 3 gives 0.25.
  double t = (x - low) / (high - low);
  if (std::isnan(t)) return low == high && x >= high ? 1 : 0;
  return std::clamp(t, 0.0, 1.0);
}

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The pending average starts with one sample.
void begin_average(WheelStroke& s, double x, double z, const double dig[2], int64_t tic) {
  // Leaves distance alone; erosion_stroke_add sets it after each new average.
  s.pending = 1;
  s.last_x = x, s.last_z = z;
  s.sum_x = x, s.sum_z = z;
  s.sum_fx = dig[0], s.sum_fz = dig[1];
  s.last_tic = tic;
}

// Packs the stroke, hands it on and empties it.
void send_stroke(Erosion& e, WheelStroke& s, double terrain_size) {
  uint8_t packet[EROSION_PACKET_MAX];
  size_t length = erosion_packet_write(s.samples, s.count, terrain_size, packet);
  if (length > 0) erosion_packet_out(e, packet, length, terrain_size);
  // The count is cleared even when the writer produced no bytes, so a stroke that packs to nothing
  // is discarded.
  s.count = 0;
}

// The pending average becomes the stroke's next sample; a full stroke, or
// one the step would stretch too far, is sent first.
void append_average(Erosion& e, WheelStroke& s, double terrain_size) {
  if (s.pending <= 0) return;
  double n = s.pending;
  ErosionSample a;
  a.x = s.sum_x / n, a.z = s.sum_z / n;
  a.fx = s.sum_fx / n, a.fz = s.sum_fz / n;
  // The weight is the number of tics merged into this sample.
  a.weight = s.pending;
  s.pending = 0;
  // A full stroke goes out first, so this sample starts the next stroke with no step to check.
  if (s.count >= EROSION_STROKE_SAMPLES) send_stroke(e, s, terrain_size);
  if (s.count > 0) {
    const ErosionSample& prev = s.samples[s.count - 1];
    double d[2] = {a.x - prev.x, a.z - prev.z};
    double low[2], high[2];
    bool fits = true;
    for (int k = 0; k < 2; ++k) {
      // low and high hold the smallest and largest step between consecutive samples of the stroke.
      // With one stored sample there is no earlier step, so the range starts at d. Example: x
      // steps of 0.5 then 0.7 give a range of 0.2.
      low[k] = s.count >= 2 ? std::min(s.low[k], d[k]) : d[k];
      high[k] = s.count >= 2 ? std::max(s.high[k], d[k]) : d[k];
      // Also a step the packet cannot carry (a wheel put somewhere else).
      fits = fits && high[k] - low[k] <= EROSION_STEP_RANGE &&
             std::fabs(d[k]) <= EROSION_STEP_LIMIT - EROSION_STEP_MARGIN;
    }
    if (fits) {
      for (int k = 0; k < 2; ++k) s.low[k] = low[k], s.high[k] = high[k];
    } else {
      // After the send, count is 0, so the sample becomes the first of a new stroke and the next
      // step resets low and high.
      send_stroke(e, s, terrain_size);
    }
  }
  s.samples[s.count++] = a;
}

}  // namespace

bool erosion_wheel_dig(const SurfaceErosion& e, const ErosionWheelInput& in, double dig[2], ErosionWheelLog& log) {
  log = ErosionWheelLog{};
  const double* v = in.velocity;
  const double* f = in.force;
  const double* n = in.normal;
  // Travel direction t along the ground and l across it.
  double ground_speed = std::hypot(v[0], v[2]);
  // Zero, infinite or NaN ground speed gives no direction: t and l stay zero, the lateral rescale
  // is skipped and the logged components come out 0.
  bool travels = ground_speed > 0 && std::isfinite(ground_speed);
  double t[2] = {0, 0}, l[2] = {0, 0};
  if (travels) {
    t[0] = v[0] / ground_speed, t[1] = v[2] / ground_speed;
    // l is t turned a quarter turn in the ground plane.
    l[0] = -t[1], l[1] = t[0];
  }
  // The force without (a share of) its part along the normal.
  double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // The share of the force along the normal, (f·n)/|n|² times erode_project_to_ground: 1 removes
  // all of it and 0 none. A zero normal removes nothing.
  double along = nn > 0 ? e.erode_project_to_ground * (f[0] * n[0] + f[1] * n[1] + f[2] * n[2]) / nn : 0;
  double fp[2] = {f[0] - along * n[0], f[2] - along * n[2]};
  double speed = length3(v), slip = length3(in.slip);
  // a goes from 0 at or below erode_off_speed to 1 at erode_on_speed.
  double a = ramp(speed, e.erode_off_speed, e.erode_on_speed);
  // b moves from erode_slip_base_scale to erode_slip_scale as slip goes from lower to upper.
  // Example: base 0.5, scale 2, slip halfway gives 1.25.
  double b = e.erode_slip_base_scale +
             (double(e.erode_slip_scale) - e.erode_slip_base_scale) * ramp(slip, e.erode_slip_lower, e.erode_slip_upper);
  double g[2] = {fp[0] * a * b, fp[1] * a * b};
  if (travels) {
    // g is split into its part along travel and its part across it, and only the part across is
    // rescaled.
    double gt = g[0] * t[0] + g[1] * t[1];
    double gl = (g[0] * l[0] + g[1] * l[1]) * e.erode_lateral_scale;
    g[0] = gt * t[0] + gl * l[0];
    g[1] = gt * t[1] + gl * l[1];
  }
  if (in.front) g[0] *= e.erode_front_scale, g[1] *= e.erode_front_scale;
  // Logged as the force on the ground.
  log.speed = speed;
  log.slip = slip;
  // fx is across travel and fz is along it, both for the raw force f, while pfx and pfz are the
  // same for g.
  log.fx = -(f[0] * l[0] + f[2] * l[1]);
  log.fz = -(f[0] * t[0] + f[2] * t[1]);
  log.pfx = -(g[0] * l[0] + g[1] * l[1]);
  log.pfz = -(g[0] * t[0] + g[1] * t[1]);
  double size = std::hypot(g[0], g[1]);
  // Also rejects a horizontal size of 1/32 or less, whatever erode_lower is.
  if (!std::isfinite(size) || size <= e.erode_lower || size * size <= 1.0 / 1024) return false;
  // The dig keeps g's direction, but its length runs from 0.125 to 1. Example: lower 10, upper 50,
  // size 30 gives 0.125 + 0.875 × 0.5 = 0.5625.
  double r = 0.125 + 0.875 * ramp(size, e.erode_lower, e.erode_upper);
  dig[0] = g[0] * r / size;
  dig[1] = g[1] * r / size;
  return true;
}

void erosion_stroke_add(Erosion& e, WheelStroke& s, double x, double z, const double dig[2], int64_t tic,
                        double terrain_size) {
  // After an idle flush, or at the very start, the first dig only opens an average.
  if (s.pending <= 0) {
    begin_average(s, x, z, dig, tic);
    return;
  }
  double step = std::hypot(x - s.last_x, z - s.last_z);
  // A non-finite step adds no distance.
  s.distance += std::isfinite(step) ? step : 0;
  s.last_x = x, s.last_z = z;
  // Samples merge until EROSION_AVERAGE_TICS of them are held or the wheel has moved 1 unit since
  // the average began.
  if (s.pending < EROSION_AVERAGE_TICS && s.distance < 1) {
    s.sum_x += x, s.sum_z += z;
    s.sum_fx += dig[0], s.sum_fz += dig[1];
    s.pending += 1;
    return;
  }
  bool full = s.pending >= EROSION_AVERAGE_TICS;
  double over = s.distance - 1;
  append_average(e, s, terrain_size);
  begin_average(s, x, z, dig, tic);
  // When distance closed the average, the overshoot carries into the next one so samples stay
  // about 1 apart. Example: distance 1.3 starts the next at 0.3. A tic-count close, an overshoot
  // of 1 or more, or a NaN restarts at 0.
  s.distance = full || !(over > 0) || over >= 1 ? 0 : over;
}

void erosion_stroke_idle(Erosion& e, WheelStroke& s, int64_t tic, double terrain_size) {
  // last_tic is the tic the newest average began, so the idle time counts from there and not from
  // the last dig.
  if ((s.count <= 0 && s.pending <= 0) || tic - s.last_tic <= EROSION_IDLE_TICS) return;
  append_average(e, s, terrain_size);
  send_stroke(e, s, terrain_size);
  s.pending = 0;
  s.distance = 0;
}

void erosion_wheel_step(Erosion& e, const Terrain& terrain, const SurfaceTable& surfaces, BikeSim& bike, int wheel,
                        int64_t tic) {
  // Wheel 0 is the front and 1 the rear; anything else, or a slot outside the table, is ignored.
  if (wheel < 0 || wheel > 1 || bike.slot < 0 || bike.slot >= EROSION_SLOTS) return;
  if (e.strokes.size() != size_t(2 * EROSION_SLOTS)) erosion_init(e);
  // Each slot owns two adjacent strokes, front then rear; the erosion log reads them in that
  // layout.
  WheelStroke& s = e.strokes[size_t(2 * bike.slot + wheel)];
  const WheelContact& c = bike.wheel[wheel];
  // Cleared every step, so a wheel off the ground logs zeros.
  s.log = ErosionWheelLog{};
  double dig[2];
  bool digs = false;
  // Digging needs a penetrating contact with a joint and a body to read.
  if (c.depth > 0 && c.has_joint && c.body) {
    ErosionWheelInput in;
    const dReal* v = dBodyGetLinearVel(c.body);
    for (int k = 0; k < 3; ++k) {
      // f1 is the joint feedback's force on the first body of the contact joint.
      in.force[k] = c.feedback.f1[k];
      in.velocity[k] = v[k];
    }
    in.normal[0] = c.normal.x, in.normal[1] = c.normal.y, in.normal[2] = c.normal.z;
    in.slip[0] = c.velocity.x, in.slip[1] = c.velocity.y, in.slip[2] = c.velocity.z;
    in.front = wheel == 0;
    digs = erosion_wheel_dig(surfaces_get(surfaces, c.surface).erosion, in, dig, s.log);
  }
  // The terrain extent is the size the packets are encoded against.
  if (digs)
    erosion_stroke_add(e, s, c.point.x, c.point.z, dig, tic, terrain.extent);
  else
    erosion_stroke_idle(e, s, tic, terrain.extent);
}
