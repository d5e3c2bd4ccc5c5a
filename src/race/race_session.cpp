#include "race/race_session.h"

#include <ctime>
#include <string>

#include "bike/bike_spec.h"
#include "bike/physics_world.h"
#include "bike/setup.h"
#include "platform/log.h"
#include "platform/tic.h"
#include "race/race_start.h"

namespace {

RaceSession& session_of(void* context) { return *static_cast<RaceSession*>(context); }

int64_t calendar_now() { return int64_t(time(nullptr)); }

// --- What the tic asks ---------------------------------------------------------

void script_tic(void* c) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.script_tic) h.script_tic(h.script);
}

void autopilot(void* c, int slot, BikeSim& bike) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.autopilot) h.autopilot(h.robots, slot, bike);
}

void erosion(void* c, int slot, BikeSim& bike, int wheel) {
  RaceSession& s = session_of(c);
  erosion_tic_wheel(s.erosion, s.world, slot, bike, wheel);
}

void demo_record(void* c) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.demo_record) h.demo_record(h.demo);
}

void demo_read(void* c) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.demo_read) h.demo_read(h.demo);
}

void time_trial(void* c) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.time_trial) h.time_trial(h.owner);
}

bool included(void* c, int slot) {
  const RaceSessionHooks& h = session_of(c).hooks;
  return !h.included || h.included(h.owner, slot);
}

void gate_passed(void* c, int slot, int index, int64_t tic) {
  const RaceSessionHooks& h = session_of(c).hooks;
  if (h.gate_passed) h.gate_passed(h.robots, slot, index, tic);
}

// The line recorder's step of a tic: the riding lines' recorder, then the
// rider's gate test; a gate passed moves the standings.
void line_recorder(void* c, int slot, BikeSim& bike) {
  RaceSession& s = session_of(c);
  if (s.hooks.line_recorder) s.hooks.line_recorder(s.hooks.robots, slot, bike);
  if (!s.laps.timing || slot < 0 || slot >= LAPS_SLOTS || s.laps.riders[slot].finished) return;
  if (s.remote_crossings_reported && s.world.slots[size_t(slot)].kind == SIM_REMOTE) return;
  LapPassHook pass{&s, gate_passed};
  if (laps_gate_test_bike(s.laps, bike, s.world.tic, &pass).index >= 0) race_session_standings(s);
}

// While connected the results file is kept up to date every few seconds.
void results_file(void* c) {
  RaceSession& s = session_of(c);
  if (s.vfs) race_results_write(s.control, s.laps, *s.vfs, calendar_now());
}

// A seek back in time forgets the crossings from then on; results that had
// become final are unofficial again until the standings, recomputed at the
// next crossing or within a second, say otherwise.
void cut_crossings(void* c, int64_t tic) {
  RaceSession& s = session_of(c);
  laps_cut_to_tic(s.laps, tic);
  s.control.results_final = false;
}

// --- What the assists ask ------------------------------------------------------

// A fallen rider turns his bike towards his path or line, else his next gate.
bool realign_target(void* c, const BikeSim& bike, double target[2]) {
  const RaceSession& s = session_of(c);
  const RaceSessionHooks& h = s.hooks;
  if (h.realign_target && h.realign_target(h.robots, bike, target)) return true;
  return race_session_next_gate(s, bike.slot, target);
}

// A rider righting his bike near the line may just have finished: then he is
// not turned round. Asked only of riders under way and not yet finished.
bool finish_check(void* c, BikeSim& bike) {
  LapRace& laps = session_of(c).laps;
  if (bike.slot < 0 || bike.slot >= LAPS_SLOTS) return false;
  const LapRider& r = laps.riders[bike.slot];
  if (!laps.timing || r.gates <= 0 || r.finished) return false;
  return laps_finished(laps, bike.slot);
}

// --- The track loader's race hooks -----------------------------------------------

void load_reset(void* c) { race_session_reset(session_of(c)); }

void load_particle_slots(void* c, CurrentTrack& track) { race_session_particle_slots(session_of(c), track); }

bool load_add_rider(void* c, int slot, const SlotRider& rider, const CurrentTrack& track) {
  return race_session_add_rider(session_of(c), slot, rider, track) != nullptr;
}

void load_ready(void* c, const CurrentTrack& track, const RaceClock& clock, const LineUpPlan&) {
  // The loader hands its own track record; the world keeps pointing into it.
  race_session_ready(session_of(c), const_cast<CurrentTrack&>(track), clock);
}

// The bike a rider of the line-up rides (before the alias and the catalogue
// lookup): the player's setup's, a robot's roster bike (or a tool's choice),
// a demo rider's recorded bike, a remote rider's announced one, and the
// plain robot's "rm125" otherwise.
std::string rider_bike(const RaceSession& s, const SlotRider& rider) {
  if (rider.kind == SLOT_RIDER_HUMAN && s.player_setup) return setup_choice(*s.player_setup, "bike");
  if (rider.kind == SLOT_RIDER_ROBOT) {
    if (s.robot_setup) return setup_choice(*s.robot_setup, "bike");
    if (!rider.bike.empty()) return rider.bike;
  }
  if ((rider.kind == SLOT_RIDER_DEMO || rider.kind == SLOT_RIDER_REMOTE) && !rider.bike.empty()) return rider.bike;
  return "rm125";
}

}  // namespace

int race_slot_kind(const SlotRider& rider) {
  switch (rider.kind) {
    case SLOT_RIDER_HUMAN: return SIM_LOCAL;
    case SLOT_RIDER_ROBOT: return SIM_ROBOT;
    default: return SIM_REMOTE;
  }
}

void race_session_init(RaceSession& s, PhysicsWorld* physics, ShapeCache* shapes) {
  SimWorld& w = s.world;
  w.physics = physics;
  w.shapes = shapes;
  SimHooks& h = w.hooks;
  h = SimHooks{};
  h.context = &s;
  h.script_tic = script_tic;
  h.autopilot = autopilot;
  h.line_recorder = line_recorder;
  h.erosion = erosion;
  h.results = results_file;
  h.demo_record = demo_record;
  h.demo_read = demo_read;
  h.time_trial = time_trial;
  h.included = included;
  h.cut_crossings = cut_crossings;
  w.assists.context = &s;
  w.assists.realign_target = realign_target;
  w.assists.finish_check = finish_check;
}

void race_session_load_hooks(RaceSession& s, TrackLoadHooks& h) {
  h.context = &s;
  h.race_reset = load_reset;
  h.add_rider = load_add_rider;
  h.race_ready = load_ready;
  h.particle_slots = load_particle_slots;
}

void race_session_reset(RaceSession& s) {
  race_control_reset(s.control);
  log_message("Deallocating bikes\n");
  sim_world_clear(s.world);
  log_message("Finished deallocating bikes\n");
  erosion_clear(s.erosion);
  if (s.world.physics) physics_contacts_clear(*s.world.physics);
  s.back_up_pushed = false;
}

BikeSim* race_session_add_rider(RaceSession& s, int slot, const SlotRider& rider, const CurrentTrack& track) {
  if (slot < 0 || slot >= SIM_SLOTS || slot >= LAPS_SLOTS) return nullptr;
  int kind = race_slot_kind(rider);
  std::string name = bike_name_alias(rider_bike(s, rider));
  int index = bike_catalogue_lookup(bike_legacy_name(name.c_str()));
  BikeSim* bike = sim_slot_add(s.world, slot, index, kind, false);
  if (!bike) return nullptr;
  const Setup* setup = kind == SIM_LOCAL ? s.player_setup : (kind == SIM_ROBOT ? s.robot_setup : nullptr);
  if (setup) bike_sim_apply_tuning(*bike, setup_apply(*bike->model, *setup, !s.arcade_off));
  RaceEntrant& who = s.control.entrants[slot];
  if (kind == SIM_LOCAL && s.player_setup) {
    who = RaceEntrant{setup_text(*s.player_setup, "number"), bike->model->name, setup_text(*s.player_setup, "name")};
  } else if (kind == SIM_ROBOT) {
    who = race_robot_entrant(rider, bike->model->name);
  } else {
    who = RaceEntrant{};
    who.bike = bike->model->name;
  }
  int place = rider.grid >= 0 ? rider.grid : slot;
  sim_place_rider(&track.terrain, *bike, sim_grid_place(&track.gates, track.terrain.extent, place));
  return bike;
}

void race_session_ready(RaceSession& s, CurrentTrack& track, const RaceClock& clock) {
  race_begin(s.world, s.laps, s.control, s.mode, track, clock);
  s.track_folder = track.folder;
  s.back_up_pushed = false;
  if (s.hooks.demo_begin) s.hooks.demo_begin(s.hooks.demo);
  race_session_standings(s);
  if (s.world.physics) physics_contacts_clear(*s.world.physics);
}

void race_session_particle_slots(RaceSession& s, CurrentTrack& track) {
  roost_pool_create(s.world.roost, track.scenery);
}

int race_session_erosion_frame(RaceSession& s, CurrentTrack& track) {
  if (s.world.terrain != &track.terrain) return 0;
  return erosion_frame(s.erosion, s.world, track.terrain, track.surfaces);
}

void race_session_track_gone(RaceSession& s) {
  s.world.terrain = nullptr;
  s.world.surfaces = nullptr;
  s.world.scenery = nullptr;
  s.world.gates = nullptr;
}

bool race_session_standings(RaceSession& s) {
  if (s.control.results_final) return false;
  if (!race_update_standings(s.control, s.laps, race_riders(s.world), s.vfs, calendar_now())) return false;
  log_message("Results are final\n");
  return true;
}

void race_session_tic(RaceSession& s) {
  if (!s.world.terrain) return;
  sim_tic(s.world);
  if (s.world.tic % TICS_PER_SECOND == 0) race_session_standings(s);
}

void race_session_player_input(RaceSession& s, int slot, const BikeInput& in, double clutch_lever) {
  if (slot < 0 || slot >= SIM_SLOTS) return;
  SimSlot& slot_record = s.world.slots[size_t(slot)];
  if (!slot_record.bike || slot_record.kind != SIM_LOCAL) return;
  BikeSim& bike = *slot_record.bike;
  BikeInput b = in;
  b.clutch = bike_clutch_ease(bike.drive.clutch, clutch_lever, TIC_SECONDS);
  bike_set_input(bike, b);
  bool pushed = in.back_up > 0.5;
  if (pushed && !s.back_up_pushed && s.control.mode == RACE_MODE_TIME_TRIAL && s.time_trial_abort &&
      race_time_trial_place(s.world, s.laps, slot))
    race_session_standings(s);
  s.back_up_pushed = pushed;
}

bool race_session_next_gate(const RaceSession& s, int slot, double xz[2]) {
  int index = laps_sequence_gate(s.laps, laps_gate_counter(s.laps, slot));
  if (index < 0 || size_t(index) >= s.laps.gates.size()) return false;
  xz[0] = s.laps.gates[size_t(index)].x;
  xz[1] = s.laps.gates[size_t(index)].z;
  return true;
}
