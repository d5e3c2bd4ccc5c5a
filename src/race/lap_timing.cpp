// The race's gate list, the riders' crossing lists and what they say about
// laps: sequence mapping, counters, lap counts and lap times.
#include "race/lap_timing.h"

#include <algorithm>
#include <cmath>

#include "bike/bike_sim.h"
#include "track/gates.h"

static bool laps_slot_ok(int slot) { return slot >= 0 && slot < LAPS_SLOTS; }

// Every early return below leaves the race with no gates, zero lap lengths and timing off, because
// these are cleared and the riders reset before the set is checked.
void laps_build(LapRace& race, const GateSet& gates) {
  race.gates.clear();
  race.first_lap = race.normal_lap = 0;
  race.timing = false;
  laps_reset_riders(race);

  if (!gates_valid(gates)) return;
  // The sequence must hold at least F + N entries; any entries beyond that are not read.
  size_t length = size_t(gates.first_lap_length) + size_t(gates.normal_lap_length);
  if (gates.sequence.size() < length) return;
  // The list is built locally and moved into the race only after every entry has passed, so one
  // bad entry leaves race.gates empty.
  std::vector<LapGate> list;
  list.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    int entry = gates.sequence[i];
    int checkpoint = gates_entry_checkpoint(entry);
    if (entry < 0 || checkpoint >= int(gates.checkpoints.size())) return;
    const Checkpoint& cp = gates.checkpoints[size_t(checkpoint)];
    LapGate g;
    g.x = cp.position[0];
    g.z = cp.position[2];
    double dx = cp.direction[0], dz = cp.direction[2];
    // Only the x and z parts of the direction count, normalised to unit length: (3, 5, 4) has an
    // xz length of 5 and gives (0.6, 0.8). A direction with no xz part leaves dx and dz at 0.
    double length_xz = std::sqrt(dx * dx + dz * dz);
    if (length_xz > 0) {
      g.dx = dx / length_xz;
      g.dz = dz / length_xz;
    }
    g.radius = cp.size;
    g.entry = entry;
    list.push_back(g);
  }
  race.gates = std::move(list);
  race.first_lap = gates.first_lap_length;
  race.normal_lap = gates.normal_lap_length;
  race.timing = true;
}

void laps_reset_rider(LapRace& race, int slot) {
  if (!laps_slot_ok(slot)) return;
  LapRider& r = race.riders[slot];
  r.gates = 0;
  r.crossings.clear();
  r.finished = false;
}

void laps_reset_riders(LapRace& race) {
  for (int s = 0; s < LAPS_SLOTS; ++s) laps_reset_rider(race, s);
  race.order_count = 0;
}

bool laps_set_crossing(LapRace& race, int slot, int index, int64_t tic) {
  if (!laps_slot_ok(slot) || index < 0 || index >= LAPS_CROSSINGS_MAX || tic < -1) return false;
  std::vector<int64_t>& list = race.riders[slot].crossings;
  // Missing indices are filled with -1: a list of size 2 set at index 4 grows to size 5, with
  // entries 2 and 3 at -1.
  if (list.size() <= size_t(index)) list.resize(size_t(index) + 1, -1);
  list[size_t(index)] = tic;
  return true;
}

void laps_set_gate_counter(LapRace& race, int slot, int n, BikeSim* bike) {
  if (!laps_slot_ok(slot)) return;
  LapRider& r = race.riders[slot];
  n = std::clamp(n, 0, int(LAPS_CROSSINGS_MAX));
  if (n < r.gates) r.finished = false;
  r.gates = n;
  // Entries at or past the new counter are dropped, so the list never holds an index the counter
  // has not reached.
  if (r.crossings.size() > size_t(n)) r.crossings.resize(size_t(n));
  if (bike) bike->spoiled = false;
}

void laps_cut_to_tic(LapRace& race, int64_t tic) {
  for (LapRider& r : race.riders) {
    bool cut = false;
    for (int64_t& t : r.crossings)
      if (t >= tic) {
        t = -1;
        cut = true;
      }
    if (!cut) continue;
    // The counter stands one past the gate passed last in time (going back
    // to a skipped gate makes that one the last).
    int latest = -1;
    // The latest crossing is picked by tic, not by index, and ties go to the higher index. With
    // gate 0 at tic 10, gate 2 at 20 and gate 1 at 25, index 1 is latest and the counter becomes
    // 2. With every crossing cut, latest stays -1 and the counter becomes 0.
    for (size_t k = 0; k < r.crossings.size(); ++k)
      if (r.crossings[k] != -1 && (latest < 0 || r.crossings[k] >= r.crossings[size_t(latest)])) latest = int(k);
    r.gates = latest + 1;
    while (!r.crossings.empty() && r.crossings.back() == -1) r.crossings.pop_back();
    // Whether he had finished by then is for the finish rule to say again.
    r.finished = false;
  }
  // The counters may have moved, so the running order is sorted again.
  laps_refresh_order(race);
}

int laps_sequence_gate(const LapRace& race, int64_t k) {
  if (k < 0) return -1;
  if (k < race.first_lap) return int(k);
  if (race.normal_lap <= 0) return -1;
  // With F = 3 and N = 5, k = 10 maps to 3 + (7 mod 5) = 5.
  return race.first_lap + int((k - race.first_lap) % race.normal_lap);
}

bool laps_ends_lap(const LapRace& race, int64_t k) {
  if (race.normal_lap <= 0) return false;
  // With F = 3 and N = 5, k = 2 gives m = 0 and ends lap 1, and k = 7 gives m = 5 and ends lap 2.
  int64_t m = k - race.first_lap + 1;
  return m >= 0 && m % race.normal_lap == 0;
}

int64_t laps_crossing_tic(const LapRace& race, int slot, int64_t index) {
  if (!laps_slot_ok(slot) || index < 0) return -1;
  const std::vector<int64_t>& list = race.riders[slot].crossings;
  return size_t(index) < list.size() ? list[size_t(index)] : -1;
}

int laps_gate_counter(const LapRace& race, int slot) { return laps_slot_ok(slot) ? race.riders[slot].gates : 0; }

int laps_completed(const LapRace& race, int slot) {
  if (!laps_slot_ok(slot) || !race.timing || race.normal_lap <= 0) return 0;
  int c = race.riders[slot].gates;
  // With F = 3 and N = 5, a counter of 8 gives (8 - 3) / 5 + 1 = 2 laps.
  return c >= race.first_lap ? (c - race.first_lap) / race.normal_lap + 1 : 0;
}

int laps_gates_into_lap(const LapRace& race, int slot) {
  if (!laps_slot_ok(slot)) return 0;
  int c = race.riders[slot].gates;
  // With F = 3 and N = 5, a counter of 8 gives 1, and a counter of 2 (still in the first lap)
  // gives 2.
  if (race.timing && race.normal_lap > 0 && c >= race.first_lap) return (c - race.first_lap) % race.normal_lap + 1;
  return c;
}

// The sequence index that ends lap n (n >= 1).
static int64_t laps_lap_end(const LapRace& race, int64_t n) {
  // With F = 3 and N = 5, lap 1 ends at index 2 and lap 2 at index 7.
  return race.first_lap + int64_t(race.normal_lap) * (n - 1) - 1;
}

double laps_lap_time(const LapRace& race, int slot, int lap) {
  int done = laps_completed(race, slot);
  if (lap < 0) lap = done;
  if (lap == 0 || lap > done) return 0;
  int64_t end = laps_crossing_tic(race, slot, laps_lap_end(race, lap));
  // Lap 1 runs from the gate drop. Each later lap runs from the crossing that ended the one
  // before, so lap 2 with F = 3 and N = 5 spans indices 2 to 7.
  int64_t begin = lap == 1 ? race.start_tic : laps_crossing_tic(race, slot, laps_lap_end(race, lap - 1));
  if (end == -1 || begin == -1) return 0;
  return double(end - begin) * TIC_SECONDS;
}

int laps_best_lap(const LapRace& race, int slot, double* seconds) {
  int done = laps_completed(race, slot);
  int best = 0;
  double best_time = 0;
  if (done >= 2) {
    best = 2;
    best_time = laps_lap_time(race, slot, 2);
    for (int lap = 3; lap <= done; ++lap) {
      double t = laps_lap_time(race, slot, lap);
      // A lap whose time is unknown (0) never wins while a known time exists, and the strict
      // comparison keeps the earlier lap on a tie.
      if (best_time == 0 || (t != 0 && t < best_time)) {
        best = lap;
        best_time = t;
      }
    }
  }
  if (seconds) *seconds = best_time;
  return best;
}
