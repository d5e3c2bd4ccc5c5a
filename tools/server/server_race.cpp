/*
 * Runs the shared race simulation for the server: a race is opened once, loaded for each race with
 * its track and setup, stepped once per tic, and ended when it is over. With robots on the grid
 * the whole session is simulated each tic; without them only the tic counter runs and standings
 * are renewed once a second, the riders' progress coming from the crossings and states clients
 * report. Strokes of robots' wheels are kept in strokes for sending on, and a client's erosion is
 * checked against the track and dug here only while robots ride. hold_results runs after each
 * load, step and accepted crossing. reported keeps the crossings already handed out, so
 * server_race_new_crossings returns only what changed.
 */
#include "server_race.h"

#include <algorithm>
#include <cstring>

#include "bike/bike_sim.h"
#include "bike/erosion.h"
#include "bike/erosion_packet.h"
#include "bike/state_history.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "race/race_session.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_roster.h"

namespace {

bool slot_ok(int slot) { return slot >= 0 && slot < SERVER_RACE_SLOTS; }

// A rider seen off his bike or on it: a fall counts when he goes down.
void note_down(ServerRace& r, int slot, bool down) {
  // A fall counts only on the change from up to down, so a rider seen down on many tics counts one
  // fall.
  if (down && !r.down[slot]) ++r.falls[slot];
  r.down[slot] = down;
}

const SimSlot* world_slot(const ServerRace& r, int slot) {
  // Null when no race is loaded, the slot is out of range, or the grid place has no bike.
  if (!r.loaded || !slot_ok(slot)) return nullptr;
  const SimSlot& s = r.sim.session->world.slots[size_t(slot)];
  return s.bike ? &s : nullptr;
}

// A finished stroke of a robot's wheel: kept to be handed to the clients,
// and applied here as offline (the hook answers that it was not handed on).
bool keep_stroke(void* context, const uint8_t* packet, size_t length) {
  // The context is the ServerRace set up in server_race_open, so that race must keep its address
  // while the session is open.
  ServerRace& r = *static_cast<ServerRace*>(context);
  r.strokes.emplace_back(packet, packet + length);
  return false;
}

// The session takes the results as final once no rider holds them back, and
// a remote rider from whom no state has come yet (still loading the track)
// holds nothing back: so on a server they are final only once the winner
// has finished.
void hold_results(ServerRace& r) {
  RaceSession& s = *r.sim.session;
  // A negative leader finish tic means the winner has not finished yet, and then the flag is
  // cleared.
  if (s.control.results_final && laps_leader_finish_tic(s.laps) < 0) s.control.results_final = false;
}

}  // namespace

bool server_race_open(ServerRace& r, bool robots) {
  if (!sim_race_open(r.sim, robots)) return false;
  // The server writes nothing into the home folder: no learned lines, no
  // "@results.txt" (its results go to files of its own).
  r.sim.robots->save = false;
  RaceSession& s = *r.sim.session;
  s.remote_crossings_reported = true;
  // The erosion hook keeps a pointer to r; see keep_stroke.
  s.erosion.hooks.context = &r;
  s.erosion.hooks.send = keep_stroke;
  r.opened = true;
  return true;
}

void server_race_close(ServerRace& r) {
  // Both flags are cleared, so later calls to step, load or close do nothing until the race is
  // opened again.
  if (r.opened) sim_race_close(r.sim);
  r.opened = false;
  r.loaded = false;
}

std::string server_race_find_track(const ServerRace& r, const std::string& name) {
  const TrackList& list = r.sim.tracks;
  // The name is looked up by tracks_find first, then against the display names, the first match
  // winning; an empty folder means no such track.
  int found = tracks_find(list, name);
  for (size_t i = 0; found < 0 && i < list.tracks.size(); ++i)
    if (list.tracks[i].display_name == name) found = int(i);
  return found < 0 ? std::string() : list.tracks[size_t(found)].folder;
}

bool server_race_load(ServerRace& r, const ServerRaceSetup& q) {
  // Cleared first, so a failed load leaves no race counted as loaded.
  r.loaded = false;
  if (!r.opened) return false;
  std::string folder = server_race_find_track(r, q.track);
  if (folder.empty()) return false;
  TrackLoadRequest t;
  t.folder = folder;
  t.lineup = q.lineup;
  t.time_limit = q.time_limit;
  t.laps = q.laps;
  t.robot_skill = q.skill;
  // Every race reads the track's files afresh, as the clients do: the ruts
  // of the last race are gone.
  t.multiplayer = true;
  t.server_start_tic = q.start_tic;
  RaceSession& s = *r.sim.session;
  // Seeded before the load, so whatever the load draws at random follows q.seed.
  s.world.random.seed(q.seed);
  // The strokes, the crossings told, the falls and the down flags all belong to the last race and
  // start empty.
  r.strokes.clear();
  for (auto& list : r.reported) list.clear();
  std::fill(std::begin(r.falls), std::end(r.falls), 0);
  std::fill(std::begin(r.down), std::end(r.down), false);
  if (!sim_race_load_request(r.sim, t, nullptr, false)) return false;
  s.vfs = nullptr;
  s.world.erosion_level = q.erosion;
  r.folder = folder;
  // The digest is the loaded track's hash, its length that of r.digest.
  memcpy(r.digest, r.sim.loader.track.hash, sizeof r.digest);
  r.robots = false;
  // Robots is set when any grid place with a bike holds a robot; it chooses the full simulation in
  // server_race_step.
  for (int slot = 0; slot < SERVER_RACE_SLOTS; ++slot)
    if (s.world.slots[size_t(slot)].bike && s.world.slots[size_t(slot)].kind == SIM_ROBOT) r.robots = true;
  r.loaded = true;
  hold_results(r);
  return true;
}

void server_race_end(ServerRace& r) {
  if (!r.loaded) return;
  sim_world_clear(r.sim.session->world);
  race_control_reset(r.sim.session->control);
  r.loaded = false;
  r.robots = false;
}

int64_t server_race_tic(const ServerRace& r) { return r.loaded ? r.sim.session->world.tic : 0; }

void server_race_step(ServerRace& r) {
  if (!r.loaded) return;
  RaceSession& s = *r.sim.session;
  if (r.robots) {
    // With robots the whole session steps, and each robot's fall is read from its bike's crash
    // state.
    race_session_tic(s);
    for (int slot = 0; slot < SERVER_RACE_SLOTS; ++slot) {
      const SimSlot& w = s.world.slots[size_t(slot)];
      if (w.bike && w.kind == SIM_ROBOT) note_down(r, slot, bike_sim_crashed(*w.bike));
    }
  } else {
    // Without robots nothing is simulated: the tic advances and standings are renewed at each
    // multiple of TICS_PER_SECOND.
    s.world.tic += 1;
    if (s.world.tic % TICS_PER_SECOND == 0) race_session_standings(s);
  }
  hold_results(r);
}

void server_race_frame(ServerRace& r) {
  // Erosion frames run only while robots ride.
  if (r.loaded && r.robots) race_session_erosion_frame(*r.sim.session, r.sim.loader.track);
}

bool server_race_rider(const ServerRace& r, int slot, int* kind) {
  const SimSlot* s = world_slot(r, slot);
  if (!s) return false;
  if (kind) *kind = s->kind;
  return true;
}

bool server_race_remote_state(ServerRace& r, int slot, int64_t tic, const CompactState& state) {
  const SimSlot* s = world_slot(r, slot);
  if (!s || s->kind != SIM_REMOTE) return false;
  SimSlot& w = r.sim.session->world.slots[size_t(slot)];
  // A state the history does not store leaves the down flag untouched.
  if (state_history_push(w.history, state, tic) != STATE_HISTORY_STORED) return false;
  // The down flag comes from the gear field of the state: a crashed gear means off the bike.
  note_down(r, slot, compact_state_gear_field(state, COMPACT_LAYOUT_CURRENT) == COMPACT_GEAR_CRASHED);
  return true;
}

bool server_race_robot_state(const ServerRace& r, int slot, CompactState& out) {
  const SimSlot* s = world_slot(r, slot);
  if (!s || s->kind != SIM_ROBOT) return false;
  // The state is packed relative to the loaded track's terrain.
  compact_state_encode(out, *s->bike, compact_space(&r.sim.loader.track.terrain));
  return true;
}

bool server_race_report_crossing(ServerRace& r, int slot, int gate, int64_t tic) {
  int kind = 0;
  if (!server_race_rider(r, slot, &kind) || kind != SIM_REMOTE) return false;
  RaceSession& s = *r.sim.session;
  // No crossing is taken once the results are final.
  if (s.control.results_final) return false;
  if (gate < 0 || gate >= LAPS_CROSSINGS_MAX) return false;
  // A tic may run up to SERVER_CROSSING_AHEAD_TICS past the server's own: at world tic 1000 a
  // crossing at 1000 plus that allowance is still taken.
  if (tic < 0 || tic > s.world.tic + SERVER_CROSSING_AHEAD_TICS) return false;
  if (!laps_set_crossing(s.laps, slot, gate, tic)) return false;
  // The gate counter becomes gate + 1: a crossing of gate 4 means five gates passed.
  laps_set_gate_counter(s.laps, slot, gate + 1, s.world.slots[size_t(slot)].bike.get());
  // Standings are renewed at once, and hold_results follows because they may have marked the
  // results final before the winner finished.
  race_session_standings(s);
  hold_results(r);
  return true;
}

void server_race_new_crossings(ServerRace& r, std::vector<ServerCrossing>& out) {
  if (!r.loaded) return;
  const LapRace& laps = r.sim.session->laps;
  for (int slot = 0; slot < SERVER_RACE_SLOTS; ++slot) {
    const std::vector<int64_t>& now = laps.riders[slot].crossings;
    std::vector<int64_t>& told = r.reported[slot];
    // Compared with the last copy handed out; an unchanged list costs nothing.
    if (now == told) continue;
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] >= 0 && (i >= told.size() || told[i] != now[i])) out.push_back(ServerCrossing{slot, int(i), now[i]});
    // The whole list is copied, so a changed tic is sent again only after a later change.
    told = now;
  }
}

void server_race_all_crossings(const ServerRace& r, std::vector<ServerCrossing>& out) {
  if (!r.loaded) return;
  const LapRace& laps = r.sim.session->laps;
  for (int slot = 0; slot < SERVER_RACE_SLOTS; ++slot) {
    const std::vector<int64_t>& list = laps.riders[slot].crossings;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] >= 0) out.push_back(ServerCrossing{slot, int(i), list[i]});
  }
}

bool server_race_final(const ServerRace& r) { return r.loaded && r.sim.session->control.results_final; }

std::string server_race_results_text(const ServerRace& r, int64_t date) {
  // An empty text when no race is loaded.
  if (!r.loaded) return std::string();
  return race_results_text(r.sim.session->control, r.sim.session->laps, date);
}

void server_race_set_entrant(ServerRace& r, int slot, const RaceEntrant& who) {
  // A slot out of range is ignored.
  if (slot_ok(slot)) r.sim.session->control.entrants[slot] = who;
}

const RaceEntrant& server_race_entrant(const ServerRace& r, int slot) {
  // A slot out of range gets a default entrant that lives for the whole program.
  static const RaceEntrant none;
  return slot_ok(slot) ? r.sim.session->control.entrants[slot] : none;
}

bool server_race_erosion(ServerRace& r, const uint8_t* packet, size_t length) {
  double extent = server_race_extent(r);
  // The extent is 0 with no race loaded, so every packet is refused then.
  if (extent <= 0) return false;
  std::vector<ErosionSample>& scratch = r.sim.session->erosion.scratch;
  // The packet is read into the session's scratch only to check it against the track's extent.
  if (!erosion_packet_read(packet, length, extent, scratch)) return false;
  // The ground is dug here only when robots ride and erosion is on, since without robots the
  // server does not simulate it; a packet that reads is still accepted, so the caller relays it
  // either way.
  if (r.robots && r.sim.session->world.erosion_level > 0)
    erosion_packet_in(r.sim.session->erosion, packet, length, extent);
  return true;
}

double server_race_extent(const ServerRace& r) {
  // 0 when no race is loaded.
  return r.loaded ? double(r.sim.loader.track.terrain.extent) : 0;
}
