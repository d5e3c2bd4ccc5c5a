// What a line costs a robot in each route mode, which lines can follow each
// other, and the cheapest chains of lines through the tables ahead.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log.h"
#include "robots/riding_lines.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double FAR_RADIUS = 1e6;  // ft: the circle of a straight

int bit_length(int64_t v) {
  int b = 0;
  for (; v > 0; v >>= 1) ++b;
  return b;
}

double distance_xz(const double c[2], const LinePoint& p) { return std::hypot(p.x - c[0], p.z - c[1]); }

// The cheapest chains through a list of tables: per stage and slot the cost
// from there to the end and the slot taken next (-1 at the end).
struct Chains {
  std::vector<std::array<double, LINE_SLOTS>> cost;
  std::vector<std::array<int, LINE_SLOTS>> next;
};

Chains chain_search(const LineTable& t, const std::vector<int>& chain, int mode) {
  Chains c;
  size_t n = chain.size();
  c.cost.assign(n, {});
  c.next.assign(n, {});
  for (size_t k = n; k-- > 0;) {
    const LineSlots* here = chain[k] >= 0 && size_t(chain[k]) < t.tables.size() ? &t.tables[size_t(chain[k])] : nullptr;
    const LineSlots* after = k + 1 < n && chain[k + 1] >= 0 && size_t(chain[k + 1]) < t.tables.size()
                                 ? &t.tables[size_t(chain[k + 1])]
                                 : nullptr;
    bool any_after = after && lines_used(*after) > 0;
    for (int i = 0; i < LINE_SLOTS; ++i) {
      c.cost[k][size_t(i)] = INF;
      c.next[k][size_t(i)] = -1;
      if (!here) continue;
      const RidingLine& l = (*here)[size_t(i)];
      if (l.points.empty()) continue;
      double own = lines_cost(l, mode);
      if (!any_after) {
        c.cost[k][size_t(i)] = own;
        continue;
      }
      double best = INF;
      int best_j = -1;
      for (int j = 0; j < LINE_SLOTS; ++j) {
        const RidingLine& m = (*after)[size_t(j)];
        if (m.points.empty()) continue;
        double rest = c.cost[k + 1][size_t(j)] + (lines_connect(l, m) ? 0 : LINE_BROKEN_LINK);
        if (rest < best) best = rest, best_j = j;
      }
      c.cost[k][size_t(i)] = own + best;
      c.next[k][size_t(i)] = best_j;
    }
  }
  return c;
}

// Follows the cheapest chain and names its lines in a route; returns its
// cost, or infinity when the first table has no line.
double route_fill(LineTable& t, std::vector<int>& route, const std::vector<int>& chain, int mode) {
  if (chain.empty()) return INF;
  Chains c = chain_search(t, chain, mode);
  int slot = -1;
  for (int i = 0; i < LINE_SLOTS; ++i)
    if (c.cost[0][size_t(i)] < INF && (slot < 0 || c.cost[0][size_t(i)] < c.cost[0][size_t(slot)])) slot = i;
  if (slot < 0) return INF;
  double total = c.cost[0][size_t(slot)];
  for (size_t k = 0; k < chain.size() && slot >= 0; ++k) {
    const RidingLine& l = t.tables[size_t(chain[k])][size_t(slot)];
    route[size_t(chain[k])] = l.runs >= 5 ? l.serial : 0;
    slot = c.next[k][size_t(slot)];
  }
  return total;
}

}  // namespace

double lines_cost(const RidingLine& l, int mode) {
  int64_t n = l.runs, f = l.fails;
  double failed = n + f > 0 ? double(f) / double(n + f) : 0;
  double average = n > 0 ? double(l.sum2) / double(n) : 0;
  switch (mode) {
    case 0: return n < 5 ? LINE_UNTESTED_COST : 640 * std::min(failed, 1.0) + average;
    case 1: return n < 5 ? LINE_UNTESTED_COST : 640 * std::min(1.1428572 * failed, 1.0) + average;
    case 2: return n < 1 ? LINE_UNTESTED_COST : 640 * std::min(4 * failed, 1.0) + average;
    default:
      if (n + f > 5 && 4 * n < f) return 100000;
      if (n == 0 && f == 0) return 0;
      return 1000.0 * bit_length(n + 4 * f) + 4000;
  }
}

void lines_circle(const LinePoint& a, const LinePoint& b, const LinePoint& c, double centre[2], double* radius) {
  double ax = a.x, az = a.z, bx = b.x, bz = b.z, cx = c.x, cz = c.z;
  double d = 2 * (ax * (bz - cz) + bx * (cz - az) + cx * (az - bz));
  double a2 = ax * ax + az * az, b2 = bx * bx + bz * bz, c2 = cx * cx + cz * cz;
  double ux = (a2 * (bz - cz) + b2 * (cz - az) + c2 * (az - bz)) / d;
  double uz = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
  double r = std::hypot(ax - ux, az - uz);
  if (d != 0 && std::isfinite(r) && r < FAR_RADIUS) {
    centre[0] = ux, centre[1] = uz;
    *radius = r;
    return;
  }
  // A straight (or points on top of each other): a very large circle through
  // the last point, its centre off to the side the path leans to, square to
  // the direction the path last took.
  double dx = cx - ax, dz = cz - az;
  if (dx * dx + dz * dz < 1e-12) dx = cx - bx, dz = cz - bz;
  double len = std::hypot(dx, dz);
  if (!(len > 1e-9)) {
    centre[0] = cx, centre[1] = cz;
    *radius = 0;
    return;
  }
  double side = d < 0 ? -1 : 1;
  centre[0] = cx - dz / len * FAR_RADIUS * side;
  centre[1] = cz + dx / len * FAR_RADIUS * side;
  *radius = FAR_RADIUS;
}

bool lines_connect(const RidingLine& l, const RidingLine& m) {
  size_t n = l.points.size();
  if (n < 3 || m.points.size() < 2) return false;
  double c[2], r;
  lines_circle(l.points[n - 3], l.points[n - 2], l.points[n - 1], c, &r);
  double d0 = distance_xz(c, m.points[0]), d1 = distance_xz(c, m.points[1]);
  if (!(std::fabs(d0 - r) <= 2.5) || !(std::fabs(d1 - d0) <= 2)) return false;
  return std::fabs(l.points[n - 1].speed) <= std::fabs(m.points[0].speed) + 15;
}

std::array<double, LINE_SLOTS> lines_chain_costs(const LineTable& t, const std::vector<int>& chain, int mode) {
  std::array<double, LINE_SLOTS> out;
  out.fill(INF);
  if (chain.empty()) return out;
  return chain_search(t, chain, mode).cost[0];
}

std::vector<int> lines_chain_from(const LineLayout& layout, int64_t gate_number, int count) {
  std::vector<int> chain;
  for (int k = 0; k < count; ++k) {
    int index = lines_table_of(layout, gate_number + 2 * int64_t(k));
    if (index < 0) break;
    chain.push_back(index);
  }
  return chain;
}

void lines_routes(LineTable& t, int verbosity) {
  const LineLayout& L = t.layout;
  for (int mode = 0; mode < LINE_ROUTE_MODES; ++mode) {
    std::vector<int>& route = t.route[mode];
    route.assign(t.tables.size(), 0);
    // The first lap from the grid (its lines end at line gate 1), then the
    // normal lap in both phases: lines ending at its odd and its even gates.
    std::vector<int> first = lines_chain_from(L, 1, std::max(0, L.first_lap / 2));
    double first_cost = route_fill(t, route, first, mode);
    double normal_cost = INF;
    for (int phase = 0; phase < 2 && L.normal_lap > 0; ++phase) {
      double cost = route_fill(t, route, lines_chain_from(L, L.first_lap + phase, (L.normal_lap + 1) / 2), mode);
      if (phase == 0 || cost < normal_cost) normal_cost = cost;
    }
    if (verbosity >= 1) {
      log_message("First lap: %f\n", first_cost < INF ? first_cost / 128 : -1.0);
      log_message("Normal lap: %f\n", normal_cost < INF ? normal_cost / 128 : -1.0);
    }
  }
}
