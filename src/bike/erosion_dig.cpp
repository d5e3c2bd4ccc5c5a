// The erode queue and its consumer: dig points lower the ground around
// them and push the soil a little way behind.
#include <algorithm>
#include <cmath>

#include "bike/erosion.h"
#include "platform/messages.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// Indices wrap with this mask rather than a modulo, so head + count may run past the end and still
// land in the ring; that only works for a power-of-two size, which the assert checks at compile
// time.
constexpr uint32_t QUEUE_MASK = ERODE_QUEUE_SIZE - 1;
static_assert((ERODE_QUEUE_SIZE & QUEUE_MASK) == 0, "the erode ring's size is a power of two");

// 1 - 3t^2 + 2t^3 for a distance within a radius, else 0.
double falloff(double distance, double radius) {
  // The negated compare also gives 0 for a NaN distance or radius. At t = 0 the weight is 1, at t
  // = 0.5 it is 0.5, and it falls to 0 with zero slope at the radius.
  if (!(distance < radius)) return 0;
  double t = distance / radius;
  return 1 - 3 * t * t + 2 * t * t * t;
}

// Grid points within radius of (x, z): columns i0..i1, rows k0..k1 (empty
// when i0 > i1).
struct GridBox {
  int i0 = 0, i1 = -1, k0 = 0, k1 = -1;
};

GridBox grid_box(const Terrain& t, double x, double z, double radius) {
  GridBox b;
  // A radius that is not positive or not a number, an empty grid or a spacing that is not positive
  // gives the empty box, so loops over it run no times.
  if (!(radius > 0) || t.size <= 0 || !(t.spacing > 0)) return b;
  double n = t.size - 1;
  // Example: spacing 2, x = 5, radius 3 gives columns floor(1) = 1 to ceil(4) = 4, then clamped to
  // 0..size-1; corners outside the radius get falloff 0.
  double lo_x = std::floor((x - radius) / t.spacing), hi_x = std::ceil((x + radius) / t.spacing);
  double lo_z = std::floor((z - radius) / t.spacing), hi_z = std::ceil((z + radius) / t.spacing);
  if (!(hi_x >= 0 && lo_x <= n && hi_z >= 0 && lo_z <= n)) return b;  // off the grid (or not numbers)
  b.i0 = int(std::max(lo_x, 0.0)), b.i1 = int(std::min(hi_x, n));
  b.k0 = int(std::max(lo_z, 0.0)), b.k1 = int(std::min(hi_z, n));
  return b;
}

// Heights are row-major: row k holds size entries, indexed by column i.
float point_height(const Terrain& t, int i, int k) { return t.heights[size_t(k) * size_t(t.size) + size_t(i)]; }

// Moves one grid point by delta; returns how much it actually moved.
double move_point(Terrain& t, int i, int k, double delta) {
  float before = point_height(t, i, k);
  terrain_set_point(t, i, k, float(before + delta));
  // The stored value is read back, so the totals and the deposit count what the terrain holds
  // after float rounding and whatever terrain_set_point does with the value.
  return double(point_height(t, i, k)) - before;
}

// The outer and inner dig scales for ground already dug this deep: the
// first limit's, or the table interpolated at the depth.
void limit_scales(const SurfaceErosion& e, double dug, double& outer, double& inner) {
  // Clamping keeps a bad count from indexing past the limit arrays.
  int count = std::clamp(e.erode_limit_count, 0, int(SURFACE_ERODE_LIMITS));
  if (count == 0) {
    outer = inner = 1;
    return;
  }
  outer = e.erode_limit_outer[0], inner = e.erode_limit_inner[0];
  // With one limit, or ground dug shallower than the first depth (or a NaN depth), the first
  // limit's scales hold.
  if (count < 2 || !(dug >= e.erode_limit_depth[0])) return;
  int m = 1;
  while (m < count && !(e.erode_limit_depth[m] > dug)) ++m;
  // Deeper than every limit depth: the last limit's scales.
  if (m == count) {
    outer = e.erode_limit_outer[count - 1], inner = e.erode_limit_inner[count - 1];
    return;
  }
  // depth[m - 1] <= dug < depth[m], so the span is never 0.
  double d0 = e.erode_limit_depth[m - 1], span = e.erode_limit_depth[m] - d0;
  // Example: depths 0 and 2, outer scales 1 and 0.5, dug 1: f = 0.5, outer 0.75.
  double f = span > 0 ? std::clamp((dug - d0) / span, 0.0, 1.0) : 0;
  outer = e.erode_limit_outer[m - 1] + (double(e.erode_limit_outer[m]) - e.erode_limit_outer[m - 1]) * f;
  inner = e.erode_limit_inner[m - 1] + (double(e.erode_limit_inner[m]) - e.erode_limit_inner[m - 1]) * f;
}

}  // namespace

void erosion_init(Erosion& e) {
  // The ring's size fixed here is what push, packet_in and consume check before touching it.
  e.queue.ring.assign(ERODE_QUEUE_SIZE, ErodeEntry{});
  e.queue.head = e.queue.count = 0;
  e.strokes.assign(size_t(2 * EROSION_SLOTS), WheelStroke{});
  e.deadline = -1;
  e.totals = ErosionTotals{};
}

void erosion_clear(Erosion& e) {
  // A ring or stroke table of the wrong size (never made) gets a full init, so clear also serves
  // as the first init.
  if (e.queue.ring.size() != ERODE_QUEUE_SIZE || e.strokes.size() != size_t(2 * EROSION_SLOTS)) {
    erosion_init(e);
    return;
  }
  e.queue.head = e.queue.count = 0;
  // full_reported is left as it is, so the queue-full message still appears once per program run
  // across clears.
  std::fill(e.strokes.begin(), e.strokes.end(), WheelStroke{});
  e.deadline = -1;
  e.totals = ErosionTotals{};
}

bool erode_queue_push(ErodeQueue& q, const ErodeEntry& entry) {
  // A full ring rejects the entry; the oldest entries are never overwritten.
  if (q.ring.size() != ERODE_QUEUE_SIZE || q.count >= ERODE_QUEUE_SIZE) return false;
  q.ring[(q.head + q.count) & QUEUE_MASK] = entry;
  q.count += 1;
  return true;
}

int erode_queue_length(const ErodeQueue& q) { return int(q.count); }

void erosion_packet_out(Erosion& e, const uint8_t* packet, size_t length, double terrain_size) {
  // A false return from the hook falls through to local application, so the stroke is still
  // applied.
  if (e.hooks.send && e.hooks.send(e.hooks.context, packet, length)) return;
  erosion_packet_in(e, packet, length, terrain_size);
}

int erosion_packet_in(Erosion& e, const uint8_t* packet, size_t length, double terrain_size) {
  if (!erosion_packet_read(packet, length, terrain_size, e.scratch)) return -1;
  // A packet arriving before erosion_init makes the ring here.
  if (e.queue.ring.size() != ERODE_QUEUE_SIZE) erosion_init(e);
  int queued = 0;
  for (const ErosionSample& s : e.scratch) {
    // The weight comes straight from the packet (0..15); weight 0 still digs with the inner part,
    // since only the outer depth is multiplied by it.
    ErodeEntry entry{float(s.x), float(s.z), float(s.fx), float(s.fz), s.weight};
    if (erode_queue_push(e.queue, entry)) {
      ++queued;
    } else if (!e.full_reported) {
      e.full_reported = true;
      message_post("Erode queue full!");
    }
  }
  return queued;
}

bool erosion_dig(Terrain& t, const SurfaceTable& surfaces, const ErodeEntry& entry, double k0, ErosionTotals& totals) {
  const double x = entry.x, z = entry.z;
  // Such points return false without counting as skipped.
  if (t.size <= 0 || !std::isfinite(x) || !std::isfinite(z)) return false;
  const SurfaceErosion& e = surfaces_get(surfaces, terrain_tile_at(t, entry.x, entry.z)).erosion;
  // Where the soil goes: against the dig vector, further for a stronger dig.
  double g = std::hypot(double(entry.fx), double(entry.fz));
  // Dig length 0.125 gives no reach, length 1 about the full displacement; g = 0.5625 gives half.
  double reach = std::clamp((g - 0.125) * 1.1428572, 0.0, 1.0) * e.erode_displacement;
  if (!std::isfinite(reach)) reach = 0;
  double px = x, pz = z;
  // The deposit point lies against the dig vector; with no reach it stays on the dig point.
  if (reach != 0 && g > 0) px = x - entry.fx / g * reach, pz = z - entry.fz / g * reach;
  double h0 = terrain_height(t, entry.x, entry.z), h1 = terrain_height(t, float(px), float(pz));
  double rise = h1 - h0;
  // Example: max slope 0.5, reach 2 ft: a deposit more than 1 ft higher skips the point.
  if (rise > e.erode_max_slope * reach || rise < e.erode_min_slope * reach) {
    totals.skipped += 1;
    return false;
  }
  // Pushing soil downhill digs harder.
  double k = k0;
  // Example: downhill scale 0.5, a 1 ft drop over 2 ft reach: k = k0 x 1.25.
  if (rise < 0 && reach > 0) k = k0 * (1 + e.erode_downhill_scale * (h0 - h1) / reach);
  double outer, inner;
  // The depth already dug is base height minus current height, so the limit table changes the
  // scales as the rut deepens.
  limit_scales(e, double(terrain_base_height(t, entry.x, entry.z)) - h0, outer, inner);
  double outer_depth = e.erode_depth * k * outer, inner_depth = e.erode_inner_depth * k * inner;
  double radius = e.erode_radius, inner_radius = e.erode_inner_radius;

  double removed = 0;
  // One box covers the larger radius; each falloff zeroes points beyond its own radius.
  GridBox dig = grid_box(t, x, z, std::max(radius, inner_radius));
  for (int kk = dig.k0; kk <= dig.k1; ++kk)
    for (int i = dig.i0; i <= dig.i1; ++i) {
      double d = std::hypot(i * double(t.spacing) - x, kk * double(t.spacing) - z);
      double amount = entry.weight * outer_depth * falloff(d, radius) + inner_depth * falloff(d, inner_radius);
      if (amount != 0 && std::isfinite(amount)) removed -= move_point(t, i, kk, -amount);
    }
  double added = 0;
  GridBox spread = grid_box(t, px, pz, radius);
  if (removed != 0) {
    double weights = 0;
    for (int kk = spread.k0; kk <= spread.k1; ++kk)
      for (int i = spread.i0; i <= spread.i1; ++i)
        weights += falloff(std::hypot(i * double(t.spacing) - px, kk * double(t.spacing) - pz), radius);
    // Each point gets share x its weight, so with weights summing to 1 or more the removed volume
    // is deposited in full; below 1 only part returns, and an empty spread box returns none.
    double share = removed / std::max(weights, 1.0);
    for (int kk = spread.k0; kk <= spread.k1; ++kk)
      for (int i = spread.i0; i <= spread.i1; ++i) {
        double w = falloff(std::hypot(i * double(t.spacing) - px, kk * double(t.spacing) - pz), radius);
        if (w > 0) added += move_point(t, i, kk, share * w);
      }
  }
  totals.processed += 1;
  totals.dug += removed;
  totals.deposited += added;
  return true;
}

int erosion_consume(Erosion& e, Terrain& terrain, const SurfaceTable& surfaces, const double* rider, int strength,
                    int64_t tic) {
  ErodeQueue& q = e.queue;
  if (strength <= 0 || q.count == 0 || q.ring.size() != ERODE_QUEUE_SIZE) return 0;
  int64_t n = q.count;
  // Examples: 1024 queued gives 2 + 0 + 4 = 6; 16384 gives 32 + 128 + 4 = 164; a full ring gives
  // 256 + 1920 + 4 = 2180.
  int64_t budget = n / 512 + std::max<int64_t>(0, n / 64 - 128) + 4;
  // Example: strength 1024 gives k0 = 1/2048.
  double k0 = double(strength) / EROSION_STRENGTH_UNIT / 2048;
  int done = 0;
  while (done < budget && q.count > 0) {
    ErodeEntry entry = q.ring[q.head & QUEUE_MASK];
    // Dig points next to the rider wait (about 2 s at most) so that the
    // ground does not change under his wheels.
    bool deferring = rider && q.count <= ERODE_QUEUE_NO_DEFERRAL && (e.deadline < 0 || tic < e.deadline);
    // The queue is first in, first out: a waiting head entry holds up every entry behind it, near
    // or far.
    if (deferring && std::fabs(entry.x - rider[0]) <= ERODE_DEFERRAL_DISTANCE &&
        std::fabs(entry.z - rider[1]) <= ERODE_DEFERRAL_DISTANCE) {
      // The deadline is set on the first hold-up only; once it passes, deferring is off and the
      // head entry is consumed.
      if (e.deadline < 0) e.deadline = tic + ERODE_DEFERRAL_TICS;
      break;
    }
    q.head = (q.head + 1) & QUEUE_MASK;
    q.count -= 1;
    // Any consumed entry clears the deadline, so a later hold-up starts a fresh 256-tic wait.
    e.deadline = -1;
    // Skipped points still leave the queue and count against the budget.
    erosion_dig(terrain, surfaces, entry, k0, e.totals);
    ++done;
  }
  return done;
}
