// The line tables: where the line gates lie, what a new line does to a
// table (taken, a duplicate, evicting a slot or too slow), the robots' run
// statistics and the pruning at load.
#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "robots/riding_lines.h"
#include "track/gates.h"

// --- Layout ---------------------------------------------------------------------

void lines_layout(LineLayout& L, const GateSet& gates) {
  // Starts from an empty layout, so invalid gates leave zero tables. For example, if first-lap
  // entries 0 and 2 of three are counted, first_at is {0, 2} and before_first is {0, 1, 1, 2}.
  L = LineLayout{};
  if (!gates_valid(gates)) return;
  int F = gates.first_lap_length, N = gates.normal_lap_length;
  if (F < 0 || N < 0 || size_t(F) + size_t(N) > gates.sequence.size()) return;
  L.gates_first = F;
  L.gates_normal = N;
  L.entry.assign(gates.sequence.begin(), gates.sequence.begin() + F + N);
  L.before_first.push_back(0);
  for (int k = 0; k < F; ++k) {
    if (gates_entry_counted(L.entry[size_t(k)])) L.first_at.push_back(k);
    L.before_first.push_back(int(L.first_at.size()));
  }
  L.before_normal.push_back(0);
  for (int k = 0; k < N; ++k) {
    if (gates_entry_counted(L.entry[size_t(F + k)])) L.normal_at.push_back(k);
    L.before_normal.push_back(int(L.normal_at.size()));
  }
  L.first_lap = int(L.first_at.size());
  L.normal_lap = int(L.normal_at.size());
}

int lines_table_count(const LineLayout& L) { return L.first_lap + L.normal_lap; }

// Gate numbers past the first lap wrap round the normal lap: with gates_first 3 and gates_normal
// 4, gate 10 reads entry 3 + 7 % 4 = 6.
bool lines_is_line_gate(const LineLayout& L, int64_t k) {
  if (k < 0) return false;
  if (k < L.gates_first) return gates_entry_counted(L.entry[size_t(k)]);
  if (L.gates_normal <= 0) return false;
  return gates_entry_counted(L.entry[size_t(L.gates_first + (k - L.gates_first) % L.gates_normal)]);
}

// Counts the line gates among gates 0 to k-1, adding a whole normal_lap for each full normal lap
// passed. Without a normal lap the count stops at first_lap.
int64_t lines_gates_before(const LineLayout& L, int64_t k) {
  if (k <= 0 || L.before_first.empty()) return 0;
  if (k <= L.gates_first) return L.before_first[size_t(k)];
  if (L.gates_normal <= 0) return L.first_lap;
  int64_t m = k - L.gates_first;
  return L.first_lap + (m / L.gates_normal) * L.normal_lap + L.before_normal[size_t(m % L.gates_normal)];
}

// The inverse of lines_gates_before: the gate number of the nth line gate, or -1 past the first
// lap when the normal lap has none.
int64_t lines_gate_index(const LineLayout& L, int64_t n) {
  if (n < 0) return -1;
  if (n < L.first_lap) return L.first_at[size_t(n)];
  if (L.normal_lap <= 0) return -1;
  int64_t m = n - L.first_lap;
  return L.gates_first + (m / L.normal_lap) * L.gates_normal + L.normal_at[size_t(m % L.normal_lap)];
}

// Each first-lap line gate has a table of its own, and later ones cycle through the normal lap's:
// with first_lap 2 and normal_lap 3, line gate 7 uses table 2 + 5 % 3 = 4.
int lines_table_of(const LineLayout& L, int64_t n) {
  if (n < 0) return -1;
  if (n < L.first_lap) return int(n);
  if (L.normal_lap <= 0) return -1;
  return L.first_lap + int((n - L.first_lap) % L.normal_lap);
}

// --- The table ------------------------------------------------------------------

void lines_table_reset(LineTable& t, const LineLayout& layout) {
  // Every slot is emptied and serials restart at 1. Serial 0 is never found by lines_find, so the
  // zeroed routes name no line.
  t.layout = layout;
  t.tables.assign(size_t(lines_table_count(layout)), LineSlots{});
  t.next_serial = 1;
  for (auto& r : t.route) r.assign(t.tables.size(), 0);
}

int lines_used(const LineSlots& slots) {
  int n = 0;
  for (const RidingLine& l : slots) n += !l.points.empty();
  return n;
}

// Serials at or below zero and bad indices find nothing, and a slot that has been emptied is not
// matched even if its serial lingers.
RidingLine* lines_find(LineTable& t, int index, int serial) {
  if (serial <= 0 || index < 0 || size_t(index) >= t.tables.size()) return nullptr;
  for (RidingLine& l : t.tables[size_t(index)])
    if (l.serial == serial && !l.points.empty()) return &l;
  return nullptr;
}

const RidingLine* lines_find(const LineTable& t, int index, int serial) {
  return lines_find(const_cast<LineTable&>(t), index, serial);
}

// For a tested line: 640 times its failure share plus its mean time2. For example, 3 runs, 1 fail
// and sum2 300 give 160 + 100 = 260. For an untested line: time2 scaled by 1.25, plus 640 once it
// has failed.
double lines_expected(const RidingLine& l) {
  int n = l.runs, f = l.fails;
  if (n > 0) return 640.0 * f / (n + f) + double(l.sum2) / n;
  return l.time2 * 1.25 + (f >= 1 ? 640 : 0);
}

// A used line whose start is more than 2 ft (squared distance 4) from every other used line's
// start has its expected time cut by a quarter, so it is less often evicted. Empty slots get a
// negative expected time and so are chosen only when nothing else qualifies.
int lines_eviction_choice(const LineSlots& slots) {
  double expected[LINE_SLOTS];
  int proven = 0;
  for (int i = 0; i < LINE_SLOTS; ++i) {
    const RidingLine& l = slots[size_t(i)];
    expected[i] = lines_expected(l);
    bool unique = !l.points.empty();
    for (int j = 0; unique && j < LINE_SLOTS; ++j) {
      const RidingLine& o = slots[size_t(j)];
      if (j == i || o.points.empty()) continue;
      double dx = o.points[0].x - l.points[0].x, dz = o.points[0].z - l.points[0].z;
      if (dx * dx + dz * dz <= 4) unique = false;
    }
    if (unique) expected[i] *= 0.75;  // lines that start where no other does are kept longer
    // Empty slots have zero runs and fails, so they never count as proven.
    proven += l.runs > l.fails;
  }
  int chosen = -1;
  for (int i = 0; i < LINE_SLOTS; ++i) {
    const RidingLine& l = slots[size_t(i)];
    // While at most half the slots are proven, proven lines are passed over so that an unproven
    // line goes. Otherwise the highest expected time goes, and slot 0 is the fallback.
    if (proven <= LINE_SLOTS / 2 && l.fails < l.runs) continue;
    if (chosen < 0 || expected[i] > expected[chosen]) chosen = i;
  }
  return chosen < 0 ? 0 : chosen;
}

namespace {

// Whether segments p1-p2 and q1-q2 cross in x and z (touching ends do not count).
bool segments_cross(const LinePoint& p1, const LinePoint& p2, const LinePoint& q1, const LinePoint& q2) {
  // The sign of the cross product tells which side of a-b the point c lies on. Strict signs make
  // collinear or touching segments not cross.
  auto side = [](const LinePoint& a, const LinePoint& b, const LinePoint& c) {
    return (double(b.x) - a.x) * (double(c.z) - a.z) - (double(b.z) - a.z) * (double(c.x) - a.x);
  };
  double d1 = side(q1, q2, p1), d2 = side(q1, q2, p2), d3 = side(p1, p2, q1), d4 = side(p1, p2, q2);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The same point count, with every point within 1/16 ft and every speed within 1/16 of the
// other's.
bool same_line(const RidingLine& l, const std::vector<LinePoint>& points) {
  if (l.points.size() != points.size()) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    const LinePoint &a = l.points[i], &b = points[i];
    double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    if (dx * dx + dy * dy + dz * dz > 1.0 / 256 || std::fabs(a.speed - b.speed) > 1.0 / 16) return false;
  }
  return true;
}

void free_slot(RidingLine& l) { l = RidingLine{}; }

}  // namespace

bool lines_cross(const RidingLine& a, const RidingLine& b) {
  // Long lines are followed through at most 128 of their points, so that a
  // table of very long lines cannot hold up the pruning.
  const size_t most = 128;
  size_t na = a.points.size(), nb = b.points.size();
  if (na < 2 || nb < 2) return false;
  // The stride is the point count divided by 128, rounded up. For example, 300 points give stride
  // 3, so chords run i to i+3, the last one clipped to the final point.
  size_t sa = (na + most - 1) / most, sb = (nb + most - 1) / most;
  for (size_t i = 0; i + 1 < na; i += sa) {
    size_t i2 = std::min(i + sa, na - 1);
    for (size_t j = 0; j + 1 < nb; j += sb) {
      size_t j2 = std::min(j + sb, nb - 1);
      if (segments_cross(a.points[i], a.points[i2], b.points[j], b.points[j2])) return true;
    }
  }
  return false;
}

LineOffer lines_offer(LineTable& t, int index, const std::vector<LinePoint>& points, int time1, int time2,
                      int verbosity) {
  // The duplicate check comes before the free-slot search, so a repeat never takes even an empty
  // slot.
  if (points.empty() || index < 0 || size_t(index) >= t.tables.size()) return LINE_REFUSED;
  LineSlots& slots = t.tables[size_t(index)];
  for (const RidingLine& l : slots) {
    if (l.points.empty() || !same_line(l, points)) continue;
    if (verbosity >= 2) log_message("auto pilot: %d rejected (duplicate)\n", index);
    return LINE_DUPLICATE;
  }
  int chosen = -1;
  for (int i = 0; i < LINE_SLOTS && chosen < 0; ++i)
    if (slots[size_t(i)].points.empty()) chosen = i;
  // A free slot takes the first line it is offered; a used one only gives
  // way to a line clearly faster than it is expected to be.
  bool evicting = chosen < 0;
  if (evicting) {
    chosen = lines_eviction_choice(slots);
    RidingLine& old = slots[size_t(chosen)];
    double expected = lines_expected(old);
    // The new line must beat the old one's expected time by the 1.25 factor. For example, a time2
    // of 200 needs an expected time of at least 250. A NaN expected time fails the negated test.
    if (!(expected >= 1.25 * time2)) {
      if (verbosity >= 2) log_message("auto pilot: %d rejected (too slow)\n", index);
      return LINE_TOO_SLOW;
    }
    if (verbosity >= 2) {
      double n = old.runs > 0 ? old.runs : 1;
      log_message("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", index,
                  old.time1 / 128.0, old.time2 / 128.0, old.runs, old.fails, old.sum1 / n / 128.0,
                  old.sum2 / n / 128.0, time1 / 128.0, time2 / 128.0);
    }
  }
  RidingLine& l = slots[size_t(chosen)];
  // The whole slot is cleared so that the old line's statistics do not carry over. The fresh
  // serial means routes naming the old serial no longer find this slot.
  l = RidingLine{};
  l.points = points;
  l.time1 = time1;
  l.time2 = time2;
  l.serial = t.next_serial++;
  return evicting ? LINE_EVICTED : LINE_TAKEN;
}

// The sums feed the mean time used by lines_expected, lines_cost and the pruning.
void lines_record_run(RidingLine& l, int time1, int time2) {
  l.runs += 1;
  l.best1 = std::min(l.best1, time1);
  l.best2 = std::min(l.best2, time2);
  l.sum1 += time1;
  l.sum2 += time2;
}

void lines_record_fail(RidingLine& l) { l.fails += 1; }

// Each pass frees two slots: the worst crosser, then the eviction choice among the rest. The count
// can therefore end one below LINE_PRUNE_TO.
void lines_prune(LineTable& t) {
  for (LineSlots& slots : t.tables) {
    while (lines_used(slots) > LINE_PRUNE_TO) {
      // The line that crosses most others goes first. On equal counts an
      // untested line goes before a tested one, and of two alike the slower.
      int worst = -1, worst_count = -1;
      double worst_time = 0;
      bool worst_tested = false;
      for (int i = 0; i < LINE_SLOTS; ++i) {
        const RidingLine& l = slots[size_t(i)];
        if (l.points.empty()) continue;
        int count = 0;
        for (int j = 0; j < LINE_SLOTS; ++j)
          if (j != i && !slots[size_t(j)].points.empty() && lines_cross(l, slots[size_t(j)])) ++count;
        bool tested = l.runs > 0;
        double time = tested ? double(l.sum2) / l.runs : l.time2;
        // The first line always qualifies. After that, a strictly higher crossing count wins, then
        // untested over tested, then the slower time.
        bool better = worst < 0 || count > worst_count ||
                      (count == worst_count && (worst_tested && !tested)) ||
                      (count == worst_count && worst_tested == tested && time > worst_time);
        if (!better) continue;
        worst = i, worst_count = count, worst_time = time, worst_tested = tested;
      }
      free_slot(slots[size_t(worst)]);
      // The eviction choice is made for a full table: the slot just freed
      // must not be chosen again.
      LineSlots full = slots;
      // These fields give an expected time of -1.25, the lowest possible. Because fails equal
      // runs, the slot is not skipped as proven, but it is picked only if no used line qualifies.
      for (RidingLine& l : full)
        if (l.points.empty()) l.time2 = -1, l.runs = 0, l.fails = 0;  // never chosen: lowest expected time
      free_slot(slots[size_t(lines_eviction_choice(full))]);
    }
  }
}
