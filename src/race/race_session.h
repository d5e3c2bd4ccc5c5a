// One race as the program, lr-sim and the tests run it: the simulation world
// with its riders, the lap timing and the race control, joined in one place.
// The track loader's hooks build the line-up's riders through it, every tic
// goes through it, and it answers what the tic and the assists ask of the
// race: the gate test, the standings and their finality, the results file,
// the point a fallen rider turns to, whether a rider righting his bike near
// the line has finished. The ruts the wheels cut are the session's too: the
// wheels' strokes each tic, the erode queue consumed once a frame. What other
// parts of the program add (the robots' auto pilot and riding lines, the demo
// recorder and reader, scripts) plugs in through hooks with their own
// contexts, so the session depends on none of them.
#pragma once
#include <cstdint>

#include "bike/bike_sim.h"
#include "bike/erosion.h"
#include "bike/sim_tic.h"
#include "race/lap_timing.h"
#include "race/race_control.h"
#include "track/track_load.h"

struct Setup;
struct Vfs;

// What other parts of the program plug into the race. Every hook may be null.
struct RaceSessionHooks {
  // The robots (auto pilot and riding lines), with their own context.
  void* robots = nullptr;
  // A robot sets its controls: each tic, just before its physics step.
  void (*autopilot)(void* robots, int slot, BikeSim& bike) = nullptr;
  // Where a fallen rider turns his bike to (x, z): a robot's path, or the
  // best riding line. False leaves it to the session: the rider's next gate.
  bool (*realign_target)(void* robots, const BikeSim& bike, double target[2]) = nullptr;
  // The riding lines' recorder: each tic, before the rider's gate test.
  void (*line_recorder)(void* robots, int slot, BikeSim& bike) = nullptr;
  // A gate the gate test accepted (the lines' bookkeeping): the rider's
  // counter is still the old one.
  void (*gate_passed)(void* robots, int slot, int index, int64_t tic) = nullptr;

  // The demo recorder and reader, with their own context: one step each a
  // tic, after the tic counter has moved on.
  void* demo = nullptr;
  void (*demo_record)(void* demo) = nullptr;
  void (*demo_read)(void* demo) = nullptr;
  // The race is set up, before its first standings: the recording starts and
  // a demo's first states are read (so a watched race is not final at tic 0).
  void (*demo_begin)(void* demo) = nullptr;

  // The track script's tic handler, with its own context.
  void* script = nullptr;
  void (*script_tic)(void* script) = nullptr;

  // The rest of the program, with the owner's context.
  void* owner = nullptr;
  void (*time_trial)(void* owner) = nullptr;                              // time-trial lap handling
  bool (*included)(void* owner, int slot) = nullptr;  // connected: a remote rider takes part this tic
};

struct RaceSession {
  SimWorld world;        // the riders and the tic
  Erosion erosion;       // ruts: the wheels' strokes and the erode queue (its send hook is the network's)
  LapRace laps;          // gates passed, laps, the finish and the running order
  RaceControl control;   // the race's mode, finish laps, penalties and results
  int mode = RACE_MODE_NEW;  // RaceMode of the race being loaded or run
  std::string title;     // a points series event's title, shown at its start; "" for other races
  Vfs* vfs = nullptr;    // the home folder "@results.txt" goes to; none: the file is not written
  std::string track_folder;  // the loaded track's folder ("tracks/claypit"), "" before the first
  // The local player's setup: his bike, plate number, name and tuning.
  const Setup* player_setup = nullptr;
  // Robots ride their roster's bike with the bike's own tuning (none here,
  // as in the game); a tool may give every robot one setup instead.
  const Setup* robot_setup = nullptr;
  bool time_trial_abort = true;   // backing up restarts a time-trial attempt
  // A race server's race: remote riders report their own gate crossings, so
  // the gate test leaves them alone (their placed bodies lag behind them).
  bool remote_crossings_reported = false;
  bool back_up_pushed = false;    // the player's back-up control is past half way
  bool arcade_off = false;        // a race server switched arcade physics off for the riders driven here
  RaceSessionHooks hooks;
};

// Who drives the bike of a line-up rider: the human is local, a robot is a
// robot, remote and demo riders are placed from their states.
int race_slot_kind(const SlotRider& rider);

// Points the world at the physics world and the shape cache and the tic's
// and the assists' hooks at the session (the plug-in hooks are left as they
// are). Before a track load; the session must not move afterwards.
void race_session_init(RaceSession& s, PhysicsWorld* physics, ShapeCache* shapes);
// Fills the track loader's race hooks (reset, add rider, race ready, the roost
// particles' billboards) with the session's own, for owners that need
// nothing more of them.
void race_session_load_hooks(RaceSession& s, TrackLoadHooks& hooks);
// The previous race goes: race control back to no race, every bike freed,
// the pending ruts dropped, the contact group emptied.
void race_session_reset(RaceSession& s);
// One rider of the line-up: his bike built in the slot with the kind the
// line-up gives, tuned (the player with his setup), named for the results
// and placed at its grid position. None when the bike could not be built.
BikeSim* race_session_add_rider(RaceSession& s, int slot, const SlotRider& rider, const CurrentTrack& track);
// The race begins on the loaded track with the loader's clock: the world
// pointed at the track, lap timing and race control set for the mode, the
// standings taken.
void race_session_ready(RaceSession& s, CurrentTrack& track, const RaceClock& clock);
// The roost particles' billboards, made first in the track's billboard list
// (the track loader's particle_slots step).
void race_session_particle_slots(RaceSession& s, CurrentTrack& track);
// The frame's erosion step after its tics: while the race's erosion level is
// above 0, a share of the erode queue is dug into the track's terrain.
// Returns the dig points consumed.
int race_session_erosion_frame(RaceSession& s, CurrentTrack& track);
// The track is gone: the world no longer points at it.
void race_session_track_gone(RaceSession& s);
// Recomputes the standings (running order, finish laps, finality; when the
// results become final, the results order and "@results.txt"). Nothing once
// final. True when the results became final on this call.
bool race_session_standings(RaceSession& s);
// One simulation tic; between crossings the clock alone settles some
// things (half time, the end of a timed race's minutes, a demo rider whose
// states stopped), so the standings are also taken once a second.
void race_session_tic(RaceSession& s);
// A player's controls for his bike this tic (nothing unless the slot holds a
// local rider). The clutch lever (0 released .. 1 pulled) sets the
// engagement's target: above the bike's own engagement it eases in by four
// tics' worth a tic, below it the engagement drops at once; in.clutch is not
// read. In a time trial, pushing back up past half way restarts the attempt.
void race_session_player_input(RaceSession& s, int slot, const BikeInput& in, double clutch_lever);
// The centre (x, z) of the gate a rider rides for: the one at his gate
// counter. False with no such gate.
bool race_session_next_gate(const RaceSession& s, int slot, double xz[2]);
