// Lines along a track's centre line and lanes beside it, with a speed
// profile from its bends and bumps.
#include "robots/line_bootstrap.h"

#include <algorithm>
#include <cmath>

#include "track/gates.h"
#include "track/terrain.h"

namespace {

// A lane along the centre line: a point per foot of the centre line (the
// centre itself, or moved to one side), with the speed allowed there.
struct Course {
  std::vector<CentrePoint> p;  // closed: the last joins the first
  std::vector<double> step;    // ft from each point to the next
  std::vector<double> speed;   // ft/s allowed there
  std::vector<float> flight;   // height of the flight where the bike is in the air (NaN: on the ground); may be empty
};

Course resample(const std::vector<CentrePoint>& centre) {
  Course c;
  size_t n = centre.size();
  double carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &a = centre[i], &b = centre[(i + 1) % n];
    double len = std::hypot(b.x - a.x, b.z - a.z);
    double s = carry;
    while (s < len) {
      double t = s / len;
      c.p.push_back({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t});
      s += 1;
    }
    carry = s - len;
  }
  c.step.assign(c.p.size(), 1);
  if (!c.p.empty()) c.step.back() = std::hypot(c.p[0].x - c.p.back().x, c.p[0].z - c.p.back().z);
  return c;
}

size_t wrap(const Course& c, int64_t i) {
  int64_t n = int64_t(c.p.size());
  return size_t(((i % n) + n) % n);
}

// The unit vector square to the centre line at each point (to the right of
// the direction of travel, x and z).
std::vector<CentrePoint> sideways(const Course& c) {
  std::vector<CentrePoint> out(c.p.size());
  for (size_t i = 0; i < c.p.size(); ++i) {
    const CentrePoint &a = c.p[wrap(c, int64_t(i) - 1)], &b = c.p[wrap(c, int64_t(i) + 1)];
    double tx = b.x - a.x, tz = b.z - a.z, len = std::hypot(tx, tz);
    out[i] = len > 1e-9 ? CentrePoint{-tz / len, tx / len} : CentrePoint{0, 0};
  }
  return out;
}

// The centre line moved sideways by an offset (ft, positive to the right).
Course lane_of(const Course& centre, const std::vector<CentrePoint>& side, double offset) {
  Course c;
  size_t n = centre.p.size();
  c.p.resize(n);
  for (size_t i = 0; i < n; ++i) c.p[i] = {centre.p[i].x + side[i].x * offset, centre.p[i].z + side[i].z * offset};
  c.step.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &a = c.p[i], &b = c.p[wrap(c, int64_t(i) + 1)];
    c.step[i] = std::hypot(b.x - a.x, b.z - a.z);
  }
  return c;
}

void speed_profile(Course& c, const BootstrapSpeeds& sp, const Terrain* terrain) {
  size_t n = c.p.size();
  c.speed.assign(n, sp.top);
  // Jumps, steps and whoops are rolled: the steeper the ground ahead, the slower.
  if (terrain) {
    std::vector<double> slope(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const CentrePoint &a = c.p[i], &b = c.p[wrap(c, int64_t(i) + 2)];
      double run = std::max(c.step[i] + c.step[wrap(c, int64_t(i) + 1)], 1e-3);
      slope[i] = std::fabs(terrain_height(*terrain, float(b.x), float(b.z)) -
                           terrain_height(*terrain, float(a.x), float(a.z))) / run;
    }
    for (size_t i = 0; i < n; ++i) {
      double steepest = 0;
      for (int k = 0; k < 40; ++k) steepest = std::max(steepest, slope[wrap(c, int64_t(i) + k)]);
      double limit = steepest > sp.steep ? sp.rough : (steepest > sp.steep / 2 ? (sp.rough + sp.top) / 2 : sp.top);
      c.speed[i] = std::min(c.speed[i], limit);
    }
  }
  const int reach = 12;  // points either side for the bend's radius
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &a = c.p[wrap(c, int64_t(i) - reach)], &b = c.p[i], &d = c.p[wrap(c, int64_t(i) + reach)];
    double ab = std::hypot(b.x - a.x, b.z - a.z), bd = std::hypot(d.x - b.x, d.z - b.z), ad = std::hypot(d.x - a.x, d.z - a.z);
    double cross = std::fabs((b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x));
    if (cross < 1e-9) continue;
    double radius = ab * bd * ad / (2 * cross);
    c.speed[i] = std::min(c.speed[i], std::sqrt(sp.lateral * radius));
  }
  if (sp.cap.size() == n)
    for (size_t i = 0; i < n; ++i) c.speed[i] = std::min(c.speed[i], std::max(double(sp.cap[i]), 1.0));
  // Braking before bends and accelerating out of them, round the loop twice.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < n; ++k) {
      size_t i = n - 1 - k, next = wrap(c, int64_t(i) + 1);
      c.speed[i] = std::min(c.speed[i], std::sqrt(c.speed[next] * c.speed[next] + 2 * sp.braking * c.step[i]));
    }
    for (size_t i = 0; i < n; ++i) {
      size_t prev = wrap(c, int64_t(i) - 1);
      c.speed[i] = std::min(c.speed[i], std::sqrt(c.speed[prev] * c.speed[prev] + 2 * sp.accelerating * c.step[prev]));
    }
  }
}

// Index of the course point nearest (x, z).
size_t nearest(const Course& c, double x, double z) {
  size_t best = 0;
  double best_d = 1e300;
  for (size_t i = 0; i < c.p.size(); ++i) {
    double d = (c.p[i].x - x) * (c.p[i].x - x) + (c.p[i].z - z) * (c.p[i].z - z);
    if (d < best_d) best = i, best_d = d;
  }
  return best;
}

// A line along the course from index a forward through m to b, moving from
// one lane to another on the way (smoothly, square to the course at both
// ends; from == to stays in its lane), at the slower of the two lanes'
// speeds: its points (every quarter second) and the tics to m and to b.
struct LinePlan {
  size_t a, m, b;
  const Course* from;
  const Course* to;
};
void along(const LinePlan& plan, const Terrain* terrain, std::vector<LinePoint>& out, int* t1, int* t2) {
  const Course& c = *plan.from;
  out.clear();
  int64_t span = int64_t(wrap(c, int64_t(plan.b) - int64_t(plan.a)));
  int64_t mid = int64_t(wrap(c, int64_t(plan.m) - int64_t(plan.a)));
  double time = 0, next_sample = 0, time_mid = 0;
  bool flying = false;
  CentrePoint previous{0, 0};
  for (int64_t s = 0; s <= span; ++s) {
    size_t i = wrap(c, int64_t(plan.a) + s);
    double f = span > 0 ? double(s) / double(span) : 0;
    double w = f * f * (3 - 2 * f);
    const CentrePoint &pa = plan.from->p[i], &pb = plan.to->p[i];
    CentrePoint here{pa.x + (pb.x - pa.x) * w, pa.z + (pb.z - pa.z) * w};
    double v = std::max(std::min(plan.from->speed[i], plan.to->speed[i]), 5.0);
    if (s > 0) time += std::hypot(here.x - previous.x, here.z - previous.z) / v;
    previous = here;
    if (s == mid) time_mid = time;
    // In the air only where both lanes fly (a lane change over a jump keeps
    // to the ground's speeds).
    float fa = plan.from->flight.empty() ? NAN : plan.from->flight[i];
    float fb = plan.to->flight.empty() ? NAN : plan.to->flight[i];
    bool air = !std::isnan(fa) && !std::isnan(fb);
    if (air && !flying) next_sample = std::min(next_sample, time + 0.05);  // a point soon after the take-off
    flying = air;
    if (time >= next_sample) {
      LinePoint q;
      q.x = float(here.x);
      q.z = float(here.z);
      q.y = float((air ? fa + (fb - fa) * w : (terrain ? terrain_height(*terrain, q.x, q.z) : 0)) + 2.5);
      q.speed = float(air ? -v : v);
      out.push_back(q);
      next_sample += 0.25;
    }
  }
  *t1 = int(std::lround(time_mid * 128));
  *t2 = int(std::lround(time * 128));
}

constexpr size_t COURSE_MIN_POINTS = 8;  // feet of centre line the lines need at least

}  // namespace

std::vector<CentrePoint> lines_lane_points(const std::vector<CentrePoint>& centre, double offset) {
  if (centre.size() < 3) return {};
  Course c = resample(centre);
  if (c.p.size() < COURSE_MIN_POINTS) return {};
  return lane_of(c, sideways(c), offset).p;
}

std::vector<double> lines_centre_profile(const std::vector<CentrePoint>& centre, const Terrain* terrain,
                                         const BootstrapSpeeds& speeds) {
  if (centre.size() < 3) return {};
  Course c = resample(centre);
  if (c.p.size() < COURSE_MIN_POINTS) return {};
  speed_profile(c, speeds, terrain);
  return c.speed;
}

int64_t lines_centre_nearest(const std::vector<CentrePoint>& centre, double x, double z) {
  if (centre.size() < 3) return -1;
  Course c = resample(centre);
  if (c.p.size() < COURSE_MIN_POINTS) return -1;
  return int64_t(nearest(c, x, z));
}

std::vector<CentrePoint> lines_centre_from_gates(const GateSet& gates) {
  std::vector<CentrePoint> control;
  int F = gates.first_lap_length, N = gates.normal_lap_length;
  const std::vector<int>& seq = gates.sequence;
  // The normal lap's checkpoints in order; the loop closes through them.
  for (int k = 0; k < N && size_t(F + k) < seq.size(); ++k) {
    int cp = gates_entry_checkpoint(seq[size_t(F + k)]);
    if (cp < 0 || size_t(cp) >= gates.checkpoints.size()) continue;
    const Checkpoint& g = gates.checkpoints[size_t(cp)];
    control.push_back({g.position[0], g.position[2]});
  }
  size_t n = control.size();
  std::vector<CentrePoint> out;
  if (n < 3) return control;
  // Centripetal Catmull-Rom through the checkpoints, 32 points per span.
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &p0 = control[(i + n - 1) % n], &p1 = control[i], &p2 = control[(i + 1) % n],
                      &p3 = control[(i + 2) % n];
    auto knot = [](const CentrePoint& a, const CentrePoint& b) {
      return std::max(std::sqrt(std::hypot(b.x - a.x, b.z - a.z)), 1e-6);
    };
    double t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    for (int s = 0; s < 32; ++s) {
      double t = t1 + (t2 - t1) * s / 32;
      auto lerp = [](const CentrePoint& a, const CentrePoint& b, double ta, double tb, double t) {
        double f = (t - ta) / (tb - ta);
        return CentrePoint{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f};
      };
      CentrePoint a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
      CentrePoint b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
      out.push_back(lerp(b1, b2, t1, t2, t));
    }
  }
  return out;
}

int lines_bootstrap(LineTable& table, const GateSet& gates, const Terrain* terrain,
                    const std::vector<CentrePoint>& centre, const BootstrapSpeeds& speeds) {
  const LineLayout& L = table.layout;
  if (centre.size() < 3 || table.tables.empty()) return 0;
  Course c = resample(centre);
  if (c.p.size() < COURSE_MIN_POINTS) return 0;
  std::vector<CentrePoint> side = sideways(c);
  std::vector<double> offsets = speeds.lanes.empty() ? std::vector<double>{0} : speeds.lanes;
  std::vector<Course> lanes;
  bool given = speeds.lane_speed.size() == offsets.size() && speeds.lane_flight.size() == offsets.size();
  for (size_t k = 0; k < offsets.size() && given; ++k)
    given = speeds.lane_speed[k].size() == c.p.size() && speeds.lane_flight[k].size() == c.p.size();
  for (size_t k = 0; k < offsets.size(); ++k) {
    lanes.push_back(lane_of(c, side, offsets[k]));
    if (given) {
      lanes.back().speed = speeds.lane_speed[k];
      lanes.back().flight = speeds.lane_flight[k];
    } else {
      speed_profile(lanes.back(), speeds, terrain);
    }
  }
  // Where every line gate, and the grid, lies along the course.
  auto gate_at = [&](int64_t n) -> size_t {
    int64_t k = lines_gate_index(L, n);
    int entry = L.entry[size_t(k < L.gates_first ? k : L.gates_first + (k - L.gates_first) % L.gates_normal)];
    const Checkpoint& g = gates.checkpoints[size_t(gates_entry_checkpoint(entry))];
    return nearest(c, g.position[0], g.position[2]);
  };
  size_t grid = 0;
  if (!gates.starting_gates.empty()) {
    double x = 0, z = 0;
    for (const StartGate& g : gates.starting_gates) x += g.position[0], z += g.position[2];
    grid = nearest(c, x / double(gates.starting_gates.size()), z / double(gates.starting_gates.size()));
  } else {
    grid = wrap(c, int64_t(gate_at(0)) - 100);
  }
  int added = 0;
  int64_t last = int64_t(L.first_lap) + L.normal_lap;  // line gate numbers covering every table
  for (int64_t n = 1; n <= last + 1; ++n) {            // no line ends at the first line gate
    int index = lines_table_of(L, n);
    if (index < 0 || lines_used(table.tables[size_t(index)]) > 0) continue;
    LinePlan plan;
    plan.a = n - 2 >= 0 ? gate_at(n - 2) : grid;
    plan.m = n - 1 >= 0 ? gate_at(n - 1) : grid;
    plan.b = gate_at(n);
    std::vector<LinePoint> points;
    int t1, t2;
    if (n != 1 || gates.starting_gates.empty()) {
      // Every lane, and from each lane to its neighbours.
      for (size_t from = 0; from < lanes.size(); ++from)
        for (size_t to = 0; to < lanes.size(); ++to) {
          if (std::fabs(offsets[from] - offsets[to]) > speeds.lane_change) continue;
          plan.from = &lanes[from];
          plan.to = &lanes[to];
          along(plan, terrain, points, &t1, &t2);
          if (points.size() >= 3 && lines_offer(table, index, points, t1, t2, 0) == LINE_TAKEN) ++added;
        }
      continue;
    }
    // From the grid: one line from each starting gate onto the lane nearest
    // it, easing onto the lane over the first 300 ft.
    for (size_t g = 0; g < gates.starting_gates.size() && g < LINE_SLOTS; ++g) {
      const StartGate& s = gates.starting_gates[g];
      double across = (s.position[0] - c.p[grid].x) * side[grid].x + (s.position[2] - c.p[grid].z) * side[grid].z;
      size_t lane = 0;
      for (size_t k = 1; k < offsets.size(); ++k)
        if (std::fabs(offsets[k] - across) < std::fabs(offsets[lane] - across)) lane = k;
      plan.from = plan.to = &lanes[lane];
      along(plan, terrain, points, &t1, &t2);
      if (points.size() < 3) continue;
      const CentrePoint& start = lanes[lane].p[grid];
      double ox = s.position[0] - start.x, oz = s.position[2] - start.z;
      double travelled = 0;
      for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) travelled += std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
        double k = std::max(0.0, 1 - travelled / 300);
        points[i].x = float(points[i].x + ox * k * k);
        points[i].z = float(points[i].z + oz * k * k);
        if (points[i].speed >= 0)
          points[i].y = float((terrain ? terrain_height(*terrain, points[i].x, points[i].z) : 0) + 2.5);
      }
      if (lines_offer(table, index, points, t1, t2, 0) == LINE_TAKEN) ++added;
    }
  }
  return added;
}
