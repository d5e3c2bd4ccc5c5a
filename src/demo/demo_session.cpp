// The demos of a race session.
#include "demo/demo_session.h"

#include <cstring>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/setup.h"
#include "platform/messages.h"
#include "track/terrain.h"
#include "track/track_load.h"
#include "track/track_roster.h"
#include "vfs/vfs.h"

namespace {

// Every hook gets back as its context the DemoSession stored by demo_session_init or
// demo_session_load_hooks, so that record must stay at the same address while the hooks are in
// use.
DemoSession& demo_of(void* context) { return *static_cast<DemoSession*>(context); }

// --- What the reader and seeking ask ------------------------------------------------

void race_tic(void* c) { race_session_tic(*demo_of(c).race); }
void standings(void* c) { race_session_standings(*demo_of(c).race); }

// Erosion data from the file digs the ground as the server's did.
void erosion(void* c, const uint8_t* bytes, int length) {
  // Without terrain the packet is dropped, because placing the erosion needs the terrain's extent.
  RaceSession& s = *demo_of(c).race;
  if (s.world.terrain) erosion_packet_in(s.erosion, bytes, size_t(length), s.world.terrain->extent);
}

void script_message(void* c, const char* text) {
  const DemoOwnerHooks& o = demo_of(c).owner;
  // The owner hook may be null; the message is then dropped.
  if (o.script_message) o.script_message(o.owner, text);
}

// A ghost of the time trial: the recorded rider on his bike, a remote rider.
bool add_ghost(void* c, int slot, const DemoRider& rider) {
  DemoSession& d = demo_of(c);
  // The recorded bike name goes through the alias, legacy-name and catalogue lookups in turn, and
  // the bike is added as a SIM_REMOTE rider so the demo's states drive it.
  BikeSim* bike = sim_slot_add(d.race->world, slot,
                               bike_catalogue_lookup(bike_legacy_name(bike_name_alias(rider.bike).c_str())),
                               SIM_REMOTE, false);
  if (!bike) return false;
  sim_remote_tuning(*bike);
  // The entrant and the session's rider entry take the recorded number and name, so the standings
  // show the ghost as it was recorded.
  d.race->control.entrants[slot] = RaceEntrant{rider.number, bike->model->name, rider.name};
  d.riders[slot] = rider;
  if (d.owner.ghost_added) d.owner.ghost_added(d.owner.owner, slot, *bike);
  return true;
}

// --- What the race session asks -------------------------------------------------------

void record_step(void* c) {
  DemoSession& d = demo_of(c);
  // The per-tic step passes false, while demo_session_reset and demo_end_race pass true when a
  // recording ends.
  demo_record_tic(d.recorder, d.race->world, false);
}

void read_step(void* c) {
  DemoSession& d = demo_of(c);
  demo_read_tic(d.reader, d.race->world, d.hooks);
}

// How a slot's rider is written in the header: empty text for a default choice.
std::string choice(const std::string& texture) { return texture == "default" ? std::string() : texture; }
// A null texture gives empty text, which the header reads as the default choice, as "default" does
// in the string overload.
std::string choice(const char* texture) { return texture ? texture : ""; }

DemoStart race_start(DemoSession& d) {
  const RaceSession& s = *d.race;
  DemoStart start;
  start.track = s.track_folder;
  start.time_limit = s.control.time_limit;
  start.lap_count = s.control.lap_count;
  start.start_tic = s.world.start_tic;
  start.time_trial = s.control.mode == RACE_MODE_TIME_TRIAL;
  start.backups = d.backups;
  // Only a race outside a time trial can be sent to record_file; a time trial's lap recording
  // ignores it.
  if (!start.time_trial) start.file = d.record_file;
  start.riders = d.riders;
  return start;
}

// The race is set up: the recording starts (the time trial's lap file, or
// the race's when asked for) and a demo's first states are read.
void begin(void* c) {
  DemoSession& d = demo_of(c);
  RaceSession& s = *d.race;
  // Clearing opening here means a later reset closes this reader as usual.
  d.opening = false;
  // Only a playing demo of header version 4 sets this; demo_session_reset clears it.
  s.world.demo_version4 = demo_playing(d.reader) && d.reader.header.version == 4;
  bool time_trial = s.control.mode == RACE_MODE_TIME_TRIAL;
  bool record = time_trial || d.record;
  // Playing the recording file while recording the race into it would overwrite the demo being
  // read. A time trial records into its lap file, so the check applies only outside one.
  if (record && !time_trial && demo_playing(d.reader) && demo_session_is_recording_file(d.reader.name)) {
    message_post("Can't record and play from same file - recording disabled");
    record = false;
  }
  if (record) demo_record_start(d.recorder, *d.vfs, s.world, race_start(d));
  if (time_trial) {
    demo_time_trial_begin(d.time_trial, s.laps, 0);
    // last_gates starts equal to lap_start, so the first time-trial tic does not see a drop and
    // restart the attempt.
    d.time_trial.last_gates = d.time_trial.lap_start;
  }
  // Reading the demo's first tic here gives playback its first states before the race takes its
  // first step.
  demo_read_tic(d.reader, s.world, d.hooks);
}

// --- The loader's hooks for owners that need nothing more ------------------------------

void load_reset(void* c) {
  DemoSession& d = demo_of(c);
  // This must come before race_session_reset, so the final tic is recorded while the race still
  // holds its bikes.
  demo_session_reset(d);
  race_session_reset(*d.race);
}

bool load_add_rider(void* c, int slot, const SlotRider& rider, const CurrentTrack& track) {
  return demo_session_add_rider(demo_of(c), slot, rider, track) != nullptr;
}

void load_ready(void* c, const CurrentTrack& track, const RaceClock& clock, const LineUpPlan&) {
  // The line-up plan is not used here.
  race_session_ready(*demo_of(c).race, const_cast<CurrentTrack&>(track), clock);
}

}  // namespace

void demo_session_init(DemoSession& d, RaceSession& race, Vfs& vfs) {
  d.race = &race;
  d.vfs = &vfs;
  d.hooks = DemoHooks{};
  d.hooks.context = &d;
  d.hooks.tic = race_tic;
  d.hooks.standings = standings;
  d.hooks.erosion = erosion;
  d.hooks.script_message = script_message;
  d.hooks.add_ghost = add_ghost;
  // The race session calls record_step, read_step and begin with d as their context.
  race.hooks.demo = &d;
  race.hooks.demo_record = record_step;
  race.hooks.demo_read = read_step;
  race.hooks.demo_begin = begin;
}

void demo_session_load_hooks(DemoSession& d, TrackLoadHooks& h) {
  h.context = &d;
  h.race_reset = load_reset;
  h.add_rider = load_add_rider;
  h.race_ready = load_ready;
}

void demo_session_script_message(DemoSession& d, const char* text) {
  // With no race attached or with null text, nothing is recorded.
  if (!d.race || !text) return;
  // strnlen caps the length, so a text longer than DEMO_TEXT_MAX is stored as only its first
  // DEMO_TEXT_MAX characters.
  demo_record_event(d.recorder, DEMO_BLOCK_SCRIPT, text, int(strnlen(text, DEMO_TEXT_MAX)), d.race->world.tic);
}

void demo_session_reset(DemoSession& d) {
  // The race's last states go into its recording before the bikes do.
  if (d.race) {
    demo_record_tic(d.recorder, d.race->world, true);
    const RaceControl& rc = d.race->control;
    demo_record_stop(d.recorder, *d.vfs, rc.time_limit, rc.lap_count, d.race->world.start_tic);
    d.race->world.demo_version4 = false;
  }
  // While opening is set, the reader belongs to the track load under way, which demo_session_play
  // started, so it stays open until begin clears the flag.
  if (!d.opening) demo_close(d.reader);
  for (DemoRider& r : d.riders) r = DemoRider{};
}

BikeSim* demo_session_add_rider(DemoSession& d, int slot, const SlotRider& rider, const CurrentTrack& track) {
  // An out-of-range slot returns before d.riders is indexed.
  if (slot < 0 || slot >= DEMO_RIDERS_MAX) return nullptr;
  RaceSession& s = *d.race;
  if (rider.kind == SLOT_RIDER_DEMO) {
    // Recorded riders left over when the slots run out get none.
    const DemoRider* recorded = demo_take_rider(d.reader, slot);
    if (!recorded) return nullptr;
    // The recorded rider's bike replaces the slot's bike in a copy, so the race session builds the
    // bike the demo was recorded on.
    SlotRider who = rider;
    who.bike = recorded->bike;
    BikeSim* bike = race_session_add_rider(s, slot, who, track);
    if (!bike) return nullptr;
    s.control.entrants[slot] = RaceEntrant{recorded->number, bike->model->name, recorded->name};
    d.riders[slot] = *recorded;
    return bike;
  }
  BikeSim* bike = race_session_add_rider(s, slot, rider, track);
  if (!bike) return nullptr;
  DemoRider& r = d.riders[slot];
  const RaceEntrant& who = s.control.entrants[slot];
  // The four looks start empty, which means the default choice, and stay empty unless a human
  // setup or a roster robot provides them below.
  r = DemoRider{who.bike, "", "", "", "", who.number, who.name};
  if (rider.kind == SLOT_RIDER_HUMAN && s.player_setup) {
    const Setup& setup = *s.player_setup;
    r.gear = choice(setup_text(setup, "rider_texture"));
    r.helmet = choice(setup_text(setup, "head_texture"));
    r.bike_graphics = choice(setup_text(setup, "bike_texture"));
    r.wheel_graphics = choice(setup_text(setup, "wheel_texture"));
  } else if (rider.kind == SLOT_RIDER_ROBOT && rider.robot >= 0 && rider.robot < ROSTER_SIZE) {
    const RobotEntry& robot = robot_roster()[rider.robot];
    r.gear = choice(robot.rider_body);
    r.helmet = choice(robot.rider_head);
    r.bike_graphics = choice(robot.bike_texture);
    r.wheel_graphics = choice(robot.wheel_texture);
  }
  return bike;
}

bool demo_session_play(DemoSession& d, const std::string& name, TrackLoadRequest& r, std::string* why) {
  // The demo opens into a local reader first, so a failure leaves both the current reader and the
  // request untouched.
  DemoReader opened;
  if (!demo_open(opened, *d.vfs, name, why)) return false;
  // The demo of a race before this one goes now; this one waits for the load.
  demo_close(d.reader);
  d.reader = std::move(opened);
  // After the move, the local no longer refers to the file that d.reader now holds.
  opened.file = nullptr;
  d.opening = true;
  r.folder = d.reader.header.track;
  r.demo = true;
  r.time_limit = d.reader.header.time_limit;
  r.laps = d.reader.header.lap_count;
  r.start_tic = d.reader.header.start_tic;
  return true;
}

bool demo_session_is_recording_file(const std::string& name) {
  // A name with or without the leading '@' is compared against the same file name.
  const char* file = DEMO_RECORDING + 1;  // without the "@"
  std::string n = !name.empty() && name[0] == '@' ? name.substr(1) : name;
  return vfs_name_compare(n.c_str(), file) == 0;
}

bool demo_session_seek(DemoSession& d, double seconds) {
  RaceSession& s = *d.race;
  // The reader's hooks carry out the race tics and standings that seeking needs, and accurate_skip
  // decides whether a forward skip runs the race.
  return demo_seek(d.reader, d.recorder, s.world, s.laps, s.control, seconds, d.accurate_skip, d.hooks);
}

void demo_session_time_trial_tic(DemoSession& d) {
  RaceSession& s = *d.race;
  // This applies only in a time trial with the player's bike in slot 0.
  if (s.control.mode != RACE_MODE_TIME_TRIAL || !s.world.slots[0].bike) return;
  DemoTimeTrial& tt = d.time_trial;
  int gates = laps_gate_counter(s.laps, 0);
  // For example, with last_gates 5 and a counter now at 2, the attempt restarts: the recording is
  // ended, the ghost is closed, and a fresh recording and lap begin.
  if (gates < tt.last_gates) {
    // Backing up put the player back at the start: the attempt begins again.
    DemoStart start = race_start(d);
    demo_end_race(d.recorder, *d.vfs, s.world, s.laps, start);
    demo_close(d.reader);
    demo_record_start(d.recorder, *d.vfs, s.world, start);
    demo_time_trial_begin(tt, s.laps, 0);
  } else if (demo_time_trial_lap_ended(tt, s.laps, 0)) {
    demo_time_trial_lap(tt, d.recorder, d.reader, *d.vfs, s.world, s.laps, race_start(d), d.hooks);
    // demo_time_trial_lap leaves the standings for the caller to update.
    race_session_standings(s);
  }
  // The counter is read again here because both branches may have reset it, for example
  // demo_time_trial_lap sets it to the line.
  tt.last_gates = laps_gate_counter(s.laps, 0);
}

void demo_session_finish(DemoSession& d) {
  // Clearing opening first makes the reset close even a reader opened for a load that never
  // reached begin.
  d.opening = false;
  demo_session_reset(d);
}
