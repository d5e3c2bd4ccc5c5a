// Moving a watched demo back and forward.
#include <climits>
#include <cmath>

#include "bike/sim_tic.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "vfs/vfs.h"

namespace {

void run_tic(SimWorld& w, const DemoHooks& h) {
  if (h.tic)
    h.tic(h.context);
  else
    sim_tic(w);
}

// Only a watched demo moves: nothing recorded, nobody ridden here.
bool seekable(const DemoReader& r, const DemoRecorder& rec, const SimWorld& w) {
  if (!r.file || rec.file) return false;
  for (const SimSlot& s : w.slots)
    if (s.bike && s.kind != SIM_REMOTE) return false;
  return true;
}

// Walks the read position back to the last block at least 64 tics before
// the target (the first block when the target is that close to the start).
void walk_back(DemoReader& r, int64_t target) {
  int64_t stop = target < DEMO_SEEK_LEAD_TICS ? 0 : target - DEMO_SEEK_LEAD_TICS;
  DemoBlock b;
  while (demo_block_back(r, b))
    if (int64_t(b.tic) + r.tic_offset <= stop) break;
}

// Forgets the gate crossings from the target on (that tic runs again).
// Results that had become final are unofficial again when anyone lost one.
void roll_back_gates(LapRace& laps, RaceControl& control, int64_t target, const DemoHooks& h) {
  int before[LAPS_SLOTS];
  for (int i = 0; i < LAPS_SLOTS; ++i) before[i] = laps.riders[i].gates;
  laps_cut_to_tic(laps, target);
  for (int i = 0; i < LAPS_SLOTS; ++i)
    if (laps.riders[i].gates != before[i]) control.results_final = false;
  if (!control.results_final && h.standings) h.standings(h.context);
}

}  // namespace

bool demo_seek(DemoReader& r, const DemoRecorder& rec, SimWorld& w, LapRace& laps, RaceControl& control,
               double seconds, bool accurate_skip, const DemoHooks& h) {
  if (!std::isfinite(seconds) || !seekable(r, rec, w)) return false;
  double tics = seconds * TICS_PER_SECOND;
  // The single tic run at the end brings the clock to target + 1.
  double goal = std::trunc(double(w.tic) - 1 + tics);
  int64_t target = goal < 0 ? 0 : (goal > INT32_MAX ? INT32_MAX : int64_t(goal));

  if (seconds > 0 && (r.header.version >= 6 || accurate_skip)) {
    double end = std::trunc(double(w.tic) + tics);
    int64_t until = end > INT32_MAX ? INT32_MAX : int64_t(end);
    int roost = w.roost_frequency;
    w.roost_frequency = 0;
    while (w.tic < until) run_tic(w, h);
    w.roost_frequency = roost;
    return true;
  }

  if (r.header.version >= 6) {
    walk_back(r, target);
  } else {
    int64_t offset = r.first_block + int64_t(r.header.riders.size()) * target * DEMO_ROW_STATE;
    if (offset > INT_MAX || !vfs_seek(r.file, int(offset))) return false;
    r.position = offset;
    r.at_end = false;
  }
  r.read_ahead = target;
  if (target < w.tic) roll_back_gates(laps, control, target, h);
  w.tic = target;
  for (SimSlot& s : w.slots) state_history_clear(s.history);
  demo_read_tic(r, w, h);
  run_tic(w, h);
  return true;
}
