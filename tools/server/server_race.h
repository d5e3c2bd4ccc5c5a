// The race a race server runs: the track, the riders, lap timing and the
// results, through the same headless race session lr-sim uses. Robots are
// simulated here with their auto pilots; the clients' riders are remote
// riders placed from the states they send, and their gate crossings are the
// ones they report. Nothing here knows of sockets or packets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bike/compact_state.h"
#include "race/race_control.h"
#include "sim_race.h"

enum {
  SERVER_RACE_SLOTS = 160,        // rider slots
  SERVER_RACE_DIGEST = 20,        // bytes of the track digest
  SERVER_CROSSING_AHEAD_TICS = 10 * 128,  // a reported crossing may lie this far past the server's tic
};

// What a race is loaded with.
struct ServerRaceSetup {
  std::string track;         // track folder ("tracks/claypit") or display name
  int lineup[SERVER_RACE_SLOTS] = {};  // line-up codes: LINEUP_EMPTY, LINEUP_REMOTE or LINEUP_ROBOT
  int64_t time_limit = 0;    // tics, 0 = a race of laps
  int laps = 0;              // laps (after the time limit when there is one)
  int64_t start_tic = 0;     // the gate drop
  int skill = 2;             // robot skill: the riding lines read
  unsigned seed = 1;         // the world's generator (roster shuffle, roost)
  int erosion = 0;           // erosion strength, 1024 per unit
};

// One gate crossing: a rider passed sequence index `gate` at a tic.
struct ServerCrossing {
  int slot = 0;
  int gate = 0;
  int64_t tic = 0;
};

struct ServerRace {
  SimRace sim;                   // the track, the session, the robots
  bool opened = false;           // the physics world and the track list are made
  bool loaded = false;           // a race is on the track
  bool robots = false;           // a robot rides: the world is stepped
  std::string folder;            // the loaded track's folder
  uint8_t digest[SERVER_RACE_DIGEST] = {};  // the loaded track's digest
  // The crossings already handed out, per slot (server_race_new_crossings).
  std::vector<int64_t> reported[SERVER_RACE_SLOTS];
  // Falls per slot this race, and whether the rider is off his bike now
  // (robots from their bikes, clients from the states they send).
  int falls[SERVER_RACE_SLOTS] = {};
  bool down[SERVER_RACE_SLOTS] = {};
  // Erosion the session's riders cut this tic, waiting to be handed out.
  std::vector<std::vector<uint8_t>> strokes;
};

// Makes the physics world and reads the track list; with robots the robots
// are plugged into the session. False (nothing usable) when that fails.
bool server_race_open(ServerRace& r, bool robots);
// Releases everything.
void server_race_close(ServerRace& r);
// The folder of a track named by folder or display name, "" when unknown.
std::string server_race_find_track(const ServerRace& r, const std::string& name);
// Loads the track afresh with the line-up and starts the race at tic 0.
// False when the track is unknown or cannot be loaded (no race then).
bool server_race_load(ServerRace& r, const ServerRaceSetup& setup);
// Ends the race (the riders go; the track stays loaded).
void server_race_end(ServerRace& r);

// The race's tic (0 before a load).
int64_t server_race_tic(const ServerRace& r);
// One tic: the robots ride and the world steps; without robots only the
// clock moves (the clients ride on their own machines). The standings are
// taken once a second either way.
void server_race_step(ServerRace& r);
// Once after the tics of a server step: the queued ruts are dug into the
// server's ground while robots ride on it.
void server_race_frame(ServerRace& r);

// Whether a slot holds a rider of the race, and of which kind (SimSlotKind).
bool server_race_rider(const ServerRace& r, int slot, int* kind);
// A remote rider's state at a tic, into his history (for the standings,
// which ask when a rider was last heard of, and for the robots, who see
// him). False when the slot holds no remote rider or the tic is refused.
bool server_race_remote_state(ServerRace& r, int slot, int64_t tic, const CompactState& state);
// A robot's present state. False when the slot holds no robot.
bool server_race_robot_state(const ServerRace& r, int slot, CompactState& out);
// A client's reported crossing: sequence index gate at tic. Refused (false)
// for a slot that is not a remote rider of the race, an index outside the
// crossing lists, a tic before 0 or more than SERVER_CROSSING_AHEAD_TICS
// past the race's tic, and once the results are final. The standings are
// recomputed.
bool server_race_report_crossing(ServerRace& r, int slot, int gate, int64_t tic);
// The crossings that changed since the last call (robots' and reported
// ones), in slot then index order, appended to out.
void server_race_new_crossings(ServerRace& r, std::vector<ServerCrossing>& out);
// Every crossing of the race so far, for a client that comes in late.
void server_race_all_crossings(const ServerRace& r, std::vector<ServerCrossing>& out);

// Whether the results are final, and the results file's text (empty while
// the winner has not finished).
bool server_race_final(const ServerRace& r);
std::string server_race_results_text(const ServerRace& r, int64_t date);
// A slot's rider as the results name him.
void server_race_set_entrant(ServerRace& r, int slot, const RaceEntrant& who);
const RaceEntrant& server_race_entrant(const ServerRace& r, int slot);

// An erosion packet a client cut: checked against the track and, while
// robots ride, queued for the server's own ground. False when it is refused.
bool server_race_erosion(ServerRace& r, const uint8_t* packet, size_t length);
// The terrain's extent (ft), 0 with no track.
double server_race_extent(const ServerRace& r);
