// Lines along a track's centre line, with a speed profile from its bends.
#include "robots/line_bootstrap.h"

#include <algorithm>
#include <cmath>

#include "track/gates.h"
#include "track/terrain.h"

namespace {

// The centre line resampled every foot, with the distance along it.
struct Course {
  std::vector<CentrePoint> p;  // one per foot; closed (the last joins the first)
  std::vector<double> speed;   // ft/s allowed there
  double length = 0;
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
  c.length = double(c.p.size());
  return c;
}

size_t wrap(const Course& c, int64_t i) {
  int64_t n = int64_t(c.p.size());
  return size_t(((i % n) + n) % n);
}

void speed_profile(Course& c, const BootstrapSpeeds& sp, const Terrain* terrain) {
  size_t n = c.p.size();
  c.speed.assign(n, sp.top);
  // Jumps, steps and whoops are rolled: the steeper the ground ahead, the slower.
  if (terrain) {
    std::vector<double> slope(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const CentrePoint &a = c.p[i], &b = c.p[wrap(c, int64_t(i) + 2)];
      slope[i] = std::fabs(terrain_height(*terrain, float(b.x), float(b.z)) -
                           terrain_height(*terrain, float(a.x), float(a.z))) / 2;
    }
    for (size_t i = 0; i < n; ++i) {
      double steepest = 0;
      for (int k = 0; k < 40; ++k) steepest = std::max(steepest, slope[wrap(c, int64_t(i) + k)]);
      double limit = steepest > sp.steep ? sp.rough : (steepest > sp.steep / 2 ? (sp.rough + sp.top) / 2 : sp.top);
      c.speed[i] = std::min(c.speed[i], limit);
    }
  }
  const int reach = 12;  // ft either side for the bend's radius
  for (size_t i = 0; i < n; ++i) {
    const CentrePoint &a = c.p[wrap(c, int64_t(i) - reach)], &b = c.p[i], &d = c.p[wrap(c, int64_t(i) + reach)];
    double ab = std::hypot(b.x - a.x, b.z - a.z), bd = std::hypot(d.x - b.x, d.z - b.z), ad = std::hypot(d.x - a.x, d.z - a.z);
    double cross = std::fabs((b.x - a.x) * (d.z - a.z) - (b.z - a.z) * (d.x - a.x));
    if (cross < 1e-9) continue;
    double radius = ab * bd * ad / (2 * cross);
    c.speed[i] = std::min(c.speed[i], std::sqrt(sp.lateral * radius));
  }
  // Braking before bends and accelerating out of them, round the loop twice.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < n; ++k) {
      size_t i = n - 1 - k, next = wrap(c, int64_t(i) + 1);
      c.speed[i] = std::min(c.speed[i], std::sqrt(c.speed[next] * c.speed[next] + 2 * sp.braking));
    }
    for (size_t i = 0; i < n; ++i) {
      size_t prev = wrap(c, int64_t(i) - 1);
      c.speed[i] = std::min(c.speed[i], std::sqrt(c.speed[prev] * c.speed[prev] + 2 * sp.accelerating));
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

// The line along the course from index a forward to index b: its points
// (every quarter second) and the tics to a middle index m and to b.
void along(const Course& c, const Terrain* terrain, size_t a, size_t m, size_t b, std::vector<LinePoint>& out,
           int* t1, int* t2) {
  out.clear();
  int64_t span = int64_t(wrap(c, int64_t(b) - int64_t(a)));
  int64_t mid = int64_t(wrap(c, int64_t(m) - int64_t(a)));
  double time = 0, next_sample = 0, time_mid = 0;
  for (int64_t s = 0; s <= span; ++s) {
    size_t i = wrap(c, int64_t(a) + s);
    double v = std::max(c.speed[i], 5.0);
    if (s == mid) time_mid = time;
    if (time >= next_sample) {
      LinePoint q;
      q.x = float(c.p[i].x);
      q.z = float(c.p[i].z);
      q.y = float((terrain ? terrain_height(*terrain, q.x, q.z) : 0) + 2.5);
      q.speed = float(v);
      out.push_back(q);
      next_sample += 0.25;
    }
    time += 1 / v;
  }
  *t1 = int(std::lround(time_mid * 128));
  *t2 = int(std::lround(time * 128));
}

}  // namespace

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
  if (c.p.size() < 8) return 0;
  speed_profile(c, speeds, terrain);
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
  for (int64_t n = 0; n <= last + 1; ++n) {
    int index = lines_table_of(L, n);
    if (index < 0 || lines_used(table.tables[size_t(index)]) > 0) continue;
    if (n == 0) continue;  // no line ends at the first line gate
    size_t a = n - 2 >= 0 ? gate_at(n - 2) : grid;
    size_t b = n - 1 >= 0 ? gate_at(n - 1) : grid;
    std::vector<LinePoint> points;
    int t1, t2;
    along(c, terrain, a, b, gate_at(n), points, &t1, &t2);
    if (points.size() < 3) continue;
    if (n != 1 || gates.starting_gates.empty()) {
      if (lines_offer(table, index, points, t1, t2, 0) == LINE_TAKEN) ++added;
      continue;
    }
    // From the grid: one line from each starting gate, easing onto the
    // centre line over the first 150 ft.
    for (size_t g = 0; g < gates.starting_gates.size() && g < LINE_SLOTS; ++g) {
      const StartGate& s = gates.starting_gates[g];
      double ox = s.position[0] - c.p[grid].x, oz = s.position[2] - c.p[grid].z;
      std::vector<LinePoint> own = points;
      double travelled = 0;
      for (size_t i = 0; i < own.size(); ++i) {
        if (i > 0) travelled += std::hypot(points[i].x - points[i - 1].x, points[i].z - points[i - 1].z);
        double k = std::max(0.0, 1 - travelled / 150);
        own[i].x = float(points[i].x + ox * k * k);
        own[i].z = float(points[i].z + oz * k * k);
        own[i].y = float((terrain ? terrain_height(*terrain, own[i].x, own[i].z) : 0) + 2.5);
      }
      if (lines_offer(table, index, own, t1, t2, 0) == LINE_TAKEN) ++added;
    }
  }
  return added;
}
