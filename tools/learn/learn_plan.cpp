#include "learn_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "track/surface.h"
#include "track/terrain.h"

namespace {

constexpr double G = 32;            // ft/s^2
constexpr double JUMP_MIN_FLIGHT = 0.4;  // s: a shorter hop is a bump, not a jump
constexpr double JUMP_MIN_HEIGHT = 3.5;  // ft a lip stands over the ground before its face (less: a roller)
constexpr double JUMP_APPROACH = 1.0;    // s before the lip held at the take-off speed
constexpr double DOWNSLOPE = -0.08;      // a landing this steep or steeper is a downslope

size_t wrap(int64_t i, size_t n) { return size_t(((i % int64_t(n)) + int64_t(n)) % int64_t(n)); }

struct Lane {
  const std::vector<CentrePoint>& p;
  std::vector<double> h;  // ground height per point
  size_t n() const { return p.size(); }
  double at(int64_t i) const { return h[wrap(i, p.size())]; }
};

// The grip of the ground at a point (the friction at a brisk slide).
double grip_at(const Terrain& terrain, const SurfaceTable* surfaces, double x, double z) {
  if (!surfaces) return 1;
  int count = surfaces_count(*surfaces);
  if (count <= 0) return 1;
  int tile = std::clamp(terrain_tile_at(terrain, float(x), float(z)), 0, count - 1);
  const Surface& s = surfaces_get(*surfaces, tile);
  return std::max(0.2, double(friction_curve_value(s.friction, 10.0f, false)));
}

// A jump's flight from the lip at speed v: the point it lands at (lane
// points after the lip), its time in the air and how well it lands (the
// ground's slope there and the flight's). False when it does not come down
// within 300 ft.
struct Flight {
  size_t land = 0;
  double time = 0, ground_slope = 0, path_slope = 0;
};
bool fly(const Lane& L, size_t lip, double angle, double v, Flight& out) {
  double vx = v * std::cos(angle), vy = v * std::sin(angle), y0 = L.h[lip];
  for (int s = 1; s < 300; ++s) {
    double t = s / vx;
    double y = y0 + vy * t - 0.5 * G * t * t;
    if (y > L.at(int64_t(lip) + s)) continue;
    out.land = size_t(s);
    out.time = t;
    out.ground_slope = (L.at(int64_t(lip) + s + 2) - L.at(int64_t(lip) + s - 2)) / 4;
    out.path_slope = (vy - G * t) / vx;
    return true;
  }
  return false;
}

// Lips: the crest of a face that rises JUMP_MIN_HEIGHT over the 25 ft
// before it, at least 0.25 steep somewhere in the last 12 ft.
std::vector<size_t> lips(const Lane& L) {
  std::vector<size_t> out;
  size_t n = L.n();
  for (size_t i = 0; i < n; ++i) {
    int64_t a = int64_t(i);
    bool crest = L.at(a) > L.at(a - 1);
    for (int k = 1; k <= 3 && crest; ++k) crest = L.at(a) >= L.at(a + k) - 1e-3;
    if (!crest) continue;
    double steepest = 0, low = L.at(a);
    for (int k = 1; k <= 12; ++k) steepest = std::max(steepest, (L.at(a - k + 1) - L.at(a - k)));
    for (int k = 1; k <= 25; ++k) low = std::min(low, L.at(a - k));
    if (steepest < 0.25 || L.at(a) - low < JUMP_MIN_HEIGHT) continue;
    if (!out.empty() && i - out.back() < 6) continue;
    out.push_back(i);
  }
  return out;
}

// The angle a bike leaves a lip at: most of the face's steepest slope in
// the last 12 ft (an eased crest still throws it up at nearly that).
double lip_angle(const Lane& L, size_t lip) {
  double steepest = 0;
  for (int k = 1; k <= 12; ++k)
    steepest = std::max(steepest, L.at(int64_t(lip) - k + 1) - L.at(int64_t(lip) - k));
  return 0.9 * std::atan(steepest);
}

// The jump at a lip: the range of take-off speeds that land on a downslope
// (or on the flat top of a step-up, softly) after half a second's flight;
// its kind. False when no speed up to top makes such a jump.
bool plan_jump(const Lane& L, size_t lip, double top, PlanFeature& f) {
  double angle = lip_angle(L, lip);
  double lo = -1, hi = -1;
  Flight first{};
  for (int pass = 0; pass < 2 && lo < 0; ++pass) {
    for (double v = 15; v <= top; v += 0.5) {
      Flight fl;
      if (!fly(L, lip, angle, v, fl)) break;
      bool good = fl.time >= JUMP_MIN_FLIGHT &&
                  std::fabs(std::atan(fl.path_slope) - std::atan(fl.ground_slope)) < (pass == 0 ? 0.35 : 0.25) &&
                  (pass == 0 ? fl.ground_slope <= DOWNSLOPE : fl.ground_slope <= 0.1);
      if (good && lo < 0) lo = v, first = fl;
      if (good) hi = v;
      if (!good && lo >= 0) break;
    }
  }
  if (lo < 0) return false;
  double v = std::min(lo + 0.3 * (hi - lo), lo + 5);
  Flight fl;
  if (!fly(L, lip, angle, v, fl)) fl = first;
  // A gap: the ground dips well below the lip and climbs again before the landing.
  double low = L.at(int64_t(lip)), low_at = 0;
  for (size_t s = 1; s < fl.land; ++s)
    if (L.at(int64_t(lip + s)) < low) low = L.at(int64_t(lip + s)), low_at = double(s);
  bool gap = false;
  for (size_t s = size_t(low_at); s < fl.land && low < L.at(int64_t(lip)) - 2; ++s)
    if (L.at(int64_t(lip + s)) > low + 1.5) gap = true;
  f.kind = gap ? PLAN_DOUBLE : PLAN_TABLE;
  f.at = lip;
  f.computed = v;
  f.land = wrap(int64_t(lip + fl.land), L.n());
  f.flight = fl.time;
  return true;
}

}  // namespace

PlanSkill plan_skill(int skill) {
  PlanSkill s;
  if (skill <= 0) {
    s.grip = 0.6;
    s.most_lateral = 0.9;
    s.braking = 9;  // brakes early
    s.accelerating = 10;
    s.top = 58;
    s.rough = 20;
    s.fly_tables = s.fly_doubles = false;
  } else if (skill == 1) {
    s.grip = 0.72;
    s.most_lateral = 1.15;
    s.braking = 14;
    s.accelerating = 12;
    s.top = 68;
    s.rough = 24;
    s.fly_tables = true;
    s.fly_doubles = false;
  }
  return s;
}

LanePlan plan_lane(const std::vector<CentrePoint>& p, const Terrain& terrain, const SurfaceTable* surfaces,
                   const PlanSkill& skill, const std::vector<float>& cap) {
  LanePlan out;
  size_t n = p.size();
  if (n < 32) return out;
  Lane L{p, {}};
  L.h.resize(n);
  for (size_t i = 0; i < n; ++i) L.h[i] = terrain_height(terrain, float(p[i].x), float(p[i].z));
  std::vector<double> limit(n, skill.top);
  std::vector<PlanFeature> bends;

  // Bends: the radius through the points 12 ft either side, the berm's bank
  // (the ground's normal tipped towards the bend's centre) and the grip.
  const int reach = 12;
  std::vector<double> bend_speed(n, skill.top), bend_radius(n, 1e9), bend_bank(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &a = p[wrap(int64_t(i) - reach, n)], &b = p[i], &d = p[wrap(int64_t(i) + reach, n)];
    double ab = std::hypot(b.x - a.x, b.z - a.z), bd = std::hypot(d.x - b.x, d.z - b.z),
           ad = std::hypot(d.x - a.x, d.z - a.z);
    double cross = (b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x);
    if (std::fabs(cross) < 1e-9) continue;
    double radius = ab * bd * ad / (2 * std::fabs(cross));
    // The side towards the bend's centre, and how far the ground leans that way.
    double tx = d.x - a.x, tz = d.z - a.z, tl = std::hypot(tx, tz);
    double sx = -tz / tl, sz = tx / tl;  // to the right of travel
    if (cross < 0) sx = -sx, sz = -sz;   // the centre lies to the left
    TerrainVec nrm = terrain_normal(terrain, float(b.x), float(b.z));
    double bank = std::asin(std::clamp(double(nrm.x) * sx + double(nrm.z) * sz, -0.9, 0.9));
    double mu = grip_at(terrain, surfaces, b.x, b.z) * skill.grip;
    double t = std::tan(bank), denominator = 1 - mu * t;
    double lateral = denominator > 0.1 ? (t + mu) / denominator : skill.most_lateral;
    lateral = std::clamp(lateral, 0.2, skill.most_lateral);
    bend_speed[i] = std::sqrt(G * lateral * radius);
    bend_radius[i] = radius;
    bend_bank[i] = bank;
    limit[i] = std::min(limit[i], bend_speed[i]);
  }

  // Jumps, each flown or rolled as the skill rides.
  std::vector<PlanFeature> jumps;
  size_t covered = 0;  // lane points up to here lie under the last jump's flight
  for (size_t lip : lips(L)) {
    if (!jumps.empty() && lip > jumps.back().at && lip < covered) continue;  // a landing's crest, flown over
    PlanFeature f;
    f.at = lip;
    if (plan_jump(L, lip, skill.top, f)) {
      covered = f.at + wrap(int64_t(f.land) - int64_t(f.at), n) + 8;
      f.flown = f.kind == PLAN_DOUBLE ? skill.fly_doubles : skill.fly_tables;
    } else {
      f.kind = PLAN_TABLE;
      f.computed = skill.rough;
    }
    jumps.push_back(f);
  }

  // Faces and bumps that are not flown are ridden at the rough speed.
  std::vector<bool> flown_span(n, false);
  std::vector<float> cap_all = cap.size() == n ? cap : std::vector<float>(n, 1e9f);
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::fill(flown_span.begin(), flown_span.end(), false);
    std::vector<double> speed = limit;
    std::vector<double> fixed(n, -1);  // take-off and flight speeds that must hold
    out.flight.assign(n, NAN);
    for (const PlanFeature& j : jumps) {
      if (!j.flown) continue;
      double v = j.computed;
      size_t span = wrap(int64_t(j.land) - int64_t(j.at), n);
      int64_t approach = int64_t(std::max(40.0, JUMP_APPROACH * v));
      for (int64_t k = -approach; k <= int64_t(span) + 4; ++k) {
        size_t i = wrap(int64_t(j.at) + k, n);
        flown_span[i] = true;
        fixed[i] = v;
      }
      double angle = lip_angle(L, j.at);
      double vx = v * std::cos(angle), vy = v * std::sin(angle);
      for (size_t s = 1; s < span; ++s) {
        double t = double(s) / vx;
        out.flight[wrap(int64_t(j.at + s), n)] = float(L.h[j.at] + vy * t - 0.5 * G * t * t);
      }
    }
    // The rough speed over steep ground not flown (within 40 ft ahead).
    for (size_t i = 0; i < n; ++i) {
      if (flown_span[i]) continue;
      double steepest = 0;
      for (int k = 0; k < 40; ++k) {
        size_t a = wrap(int64_t(i) + k, n);
        steepest = std::max(steepest, std::fabs(L.at(int64_t(a) + 2) - L.at(int64_t(a))) / 2);
      }
      if (steepest > 0.3)
        speed[i] = std::min(speed[i], skill.rough);
      else if (steepest > 0.15)
        speed[i] = std::min(speed[i], (skill.rough + skill.top) / 2);
    }
    for (size_t i = 0; i < n; ++i) {
      speed[i] = std::min(speed[i], std::max(double(cap_all[i]), 8.0));
      if (fixed[i] > 0) speed[i] = fixed[i];
    }
    // Braking before the slow places and accelerating out of them, round
    // the loop twice; a take-off or flight speed they would lower cannot be
    // ridden, and its jump is rolled instead.
    auto accel = [&](double v) { return skill.accelerating * std::clamp(1 - v / (skill.top * 1.15), 0.25, 1.0); };
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t k = 0; k < n; ++k) {
        size_t i = n - 1 - k, next = wrap(int64_t(i) + 1, n);
        double step = std::hypot(p[next].x - p[i].x, p[next].z - p[i].z);
        if (fixed[i] < 0 || fixed[next] < 0)
          speed[i] = std::min(speed[i], std::sqrt(speed[next] * speed[next] + 2 * skill.braking * step));
      }
      for (size_t i = 0; i < n; ++i) {
        size_t prev = wrap(int64_t(i) - 1, n);
        double step = std::hypot(p[i].x - p[prev].x, p[i].z - p[prev].z);
        if (fixed[i] < 0 || fixed[prev] < 0)
          speed[i] = std::min(speed[i], std::sqrt(speed[prev] * speed[prev] + 2 * accel(speed[prev]) * step));
      }
    }
    // A flown jump whose approach cannot reach its speed, or that lands into
    // a bend too fast to brake for, is rolled.
    bool changed = false;
    for (PlanFeature& j : jumps) {
      if (!j.flown) continue;
      size_t span = wrap(int64_t(j.land) - int64_t(j.at), n);
      int64_t approach = int64_t(std::max(40.0, JUMP_APPROACH * j.computed));
      bool ok = true;
      for (int64_t k = -approach; k <= int64_t(span) + 4 && ok; ++k) {
        size_t i = wrap(int64_t(j.at) + k, n);
        ok = limit[i] >= j.computed - 3 && double(cap_all[i]) >= j.computed - 1;
      }
      // Reaching it: the speed before the approach, accelerated over it.
      size_t before = wrap(int64_t(j.at) - approach - 1, n);
      double reach_v = speed[before];
      for (int64_t k = -approach; k <= 0 && ok; ++k) {
        double v = reach_v;
        reach_v = std::sqrt(v * v + 2 * accel(v));
      }
      if (reach_v < j.computed - 1) ok = false;
      // Coming down: braking from the landing's speed to what follows.
      double down = j.computed;
      for (int k = 5; k < 200 && ok; ++k) {
        size_t i = wrap(int64_t(j.land) + k, n);
        down = std::sqrt(std::max(0.0, down * down - 2 * skill.braking));
        if (down <= speed[i]) break;
        if (fixed[i] < 0 && (limit[i] < down - 1 || double(cap_all[i]) < down - 1)) ok = false;
      }
      if (!ok) {
        j.flown = false;
        changed = true;
      }
    }
    if (changed) continue;
    out.speed = speed;
    break;
  }
  if (out.speed.empty()) out.speed = limit;
  for (size_t i = 0; i < n; ++i)
    if (!flown_span[i] && !std::isnan(out.flight[i])) out.flight[i] = NAN;

  // The features: each bend (a run of points slower than the top speed
  // allows) at its slowest, and the jumps.
  size_t start = 0;
  while (start < n && bend_speed[start] < skill.top - 5) ++start;  // a run may wrap round the lap's start
  for (size_t k = 0; k < n;) {
    size_t i = (start + k) % n;
    if (!(bend_speed[i] < skill.top - 5) || bend_radius[i] > 250) {
      ++k;
      continue;
    }
    size_t slowest = i;
    for (; k < n && bend_speed[(start + k) % n] < skill.top - 5; ++k)
      if (bend_speed[(start + k) % n] < bend_speed[slowest]) slowest = (start + k) % n;
    PlanFeature f;
    f.kind = PLAN_BEND;
    f.at = slowest;
    f.computed = out.speed[slowest];
    f.radius = bend_radius[slowest];
    f.bank = bend_bank[slowest];
    out.features.push_back(f);
  }
  for (const PlanFeature& j : jumps) out.features.push_back(j);
  std::sort(out.features.begin(), out.features.end(),
            [](const PlanFeature& a, const PlanFeature& b) { return a.at < b.at; });
  return out;
}

std::string plan_feature_text(const PlanFeature& f, double ridden) {
  char line[200];
  char ride[40] = "not ridden";
  if (ridden >= 0) snprintf(ride, sizeof ride, "ridden %.1f ft/s", ridden);
  if (f.kind == PLAN_BEND)
    snprintf(line, sizeof line, "bend at %zu ft: radius %.0f ft, berm %.0f deg, computed %.1f ft/s, %s", f.at,
             f.radius, f.bank * 57.29578, f.computed, ride);
  else if (f.flown)
    snprintf(line, sizeof line, "%s at %zu ft: flown, take-off computed %.1f ft/s, %.2f s in the air, %s",
             f.kind == PLAN_DOUBLE ? "double" : "table", f.at, f.computed, f.flight, ride);
  else
    snprintf(line, sizeof line, "%s at %zu ft: rolled (take-off would be %.1f ft/s), %s",
             f.kind == PLAN_DOUBLE ? "double" : "table", f.at, f.computed, ride);
  return line;
}
