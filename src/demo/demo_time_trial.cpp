// The time trial's lap files and its ghost.
#include "demo/demo_time_trial.h"

#include "bike/sim_tic.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "race/lap_timing.h"
#include "vfs/vfs.h"

void demo_end_race(DemoRecorder& rec, Vfs& vfs, SimWorld& w, LapRace& laps, const DemoStart& race) {
  demo_record_tic(rec, w, true);
  demo_record_stop(rec, vfs, race.time_limit, race.lap_count, race.start_tic);
  for (int slot = 1; slot < SIM_SLOTS; ++slot) {
    if (!w.slots[size_t(slot)].bike) continue;
    sim_slot_remove(w, slot);
    laps_reset_rider(laps, slot);
  }
}

bool demo_time_trial_lap_ended(const DemoTimeTrial& tt, const LapRace& laps, int slot) {
  int c = laps_gate_counter(laps, slot);
  return laps.timing && c >= 1 && laps_ends_lap(laps, c - 1) && c >= tt.lap_start + 2;
}

void demo_time_trial_begin(DemoTimeTrial& tt, const LapRace& laps, int slot) {
  tt.lap_start = laps_gate_counter(laps, slot);
}

bool demo_copy_file(Vfs& vfs, const std::string& from, const std::string& to) {
  VfsFile* in = vfs_open(vfs, from.c_str(), "rb");
  if (!in) return false;
  // The copy replaces the target only once whole: a full disk keeps the
  // fastest lap there was.
  VfsReplacement r;
  if (!vfs_replacement_open(vfs, to.c_str(), r)) {
    vfs_close(in);
    return false;
  }
  bool ok = true;
  char piece[1024];
  for (int n; (n = vfs_read(in, piece, sizeof piece)) > 0;)
    if (vfs_write(r.file, piece, n) != n) ok = false;
  vfs_close(in);
  return vfs_replacement_close(r, ok) && vfs_replacement_commit(r);
}

void demo_time_trial_lap(DemoTimeTrial& tt, DemoRecorder& rec, DemoReader& ghost, Vfs& vfs, SimWorld& w,
                         LapRace& laps, const DemoStart& race, const DemoHooks& hooks) {
  int player = laps_gate_counter(laps, 0);
  int ghost_gates = -1;
  int ghost_slot = ghost.file && !ghost.header.riders.empty() ? ghost.slot_of[0] : -1;
  if (ghost_slot >= 0) ghost_gates = laps_gate_counter(laps, ghost_slot);
  demo_end_race(rec, vfs, w, laps, race);

  std::string last = demo_track_file(race.track, DEMO_LAST_LAP);
  std::string fast = demo_track_file(race.track, DEMO_FAST_LAP);
  VfsFile* kept = vfs_open(vfs, fast.c_str(), "rb");
  bool have_fast = kept != nullptr;
  vfs_close(kept);
  // A lap beats the fastest only when that rode along as the ghost: the
  // run-up to the line that begins an attempt has no ghost, and must not
  // take the place of the lap kept from before.
  if (!have_fast || (ghost_slot >= 0 && player >= 0 && player > ghost_gates)) demo_copy_file(vfs, last, fast);

  // The ghost: the fastest lap's riders after the player, from the line.
  int line = laps.first_lap - 1 > 0 ? laps.first_lap - 1 : 0;
  if (demo_open(ghost, vfs, fast, nullptr)) {
    ghost.time_trial = true;
    int count = int(ghost.header.riders.size());
    for (int f = 0; f < count && f + 1 < SIM_SLOTS; ++f) {
      if (!hooks.add_ghost || !hooks.add_ghost(hooks.context, f + 1, ghost.header.riders[size_t(f)])) continue;
      SimSlot& s = w.slots[size_t(f + 1)];
      if (!s.bike) continue;
      ghost.slot_of[f] = f + 1;
      laps_set_gate_counter(laps, f + 1, line, s.bike.get());
    }
    ghost.placed = count;
  }
  if (w.slots[0].bike) laps_set_gate_counter(laps, 0, line, w.slots[0].bike.get());
  tt.lap_start = laps_gate_counter(laps, 0);
  demo_record_start(rec, vfs, w, race);
}

bool demo_is_ghost(const DemoReader& ghost, int slot) {
  if (!ghost.file || !ghost.time_trial) return false;
  for (size_t f = 0; f < ghost.header.riders.size(); ++f)
    if (ghost.slot_of[f] == slot) return true;
  return false;
}
