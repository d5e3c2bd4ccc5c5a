// The robots of a race: every robot's auto pilot, the track's riding lines
// for the race's robot skill, and every rider's line recorder. One Robots
// record plugs into a RaceSession through its hooks; the game and lr-sim use
// it alike.
#pragma once
#include <string>
#include <vector>

#include "bike/sim_tic.h"
#include "robots/autopilot.h"
#include "robots/riding_lines.h"

struct CurrentTrack;
struct RaceSession;
struct SlotRider;
struct Vfs;

// What one rider's path looks like while it is recorded: two buffers, each
// started at a line gate and finished two line gates later, so that every
// line gate starts a new line and lines overlap by a stretch.
struct LineRecorder {
  std::vector<LinePoint> buffer[2];  // by the parity of the line gate number they started at
  bool spoiled[2] = {false, false};  // a part other than a wheel touched, or too slow, while it recorded
};

struct Robots {
  RaceSession* session = nullptr;
  LineTable lines;              // the riding lines of the track for the skill
  bool lines_loaded = false;    // a table belongs to the loaded track (written at unload)
  std::string file;             // its name: "@tracks/<folder>/lines_<skill>"
  int skill = 0;                // robot skill 0..2 (novice, amateur, expert)
  int verbosity = 0;            // 1: the lines' and picks' log lines
  bool practice = false;        // every robot explores (personality tester)
  bool save = true;             // learned lines are written when the track is left
  RobotPilot pilots[SIM_SLOTS];
  PilotTraffic traffic;         // the riders as the auto pilots see them, once a step
  LineRecorder recorders[SIM_SLOTS];
};

// Points the session's robot hooks (auto pilot, realign target, line
// recorder, gate bookkeeping) at the robots. The record must not move.
void robots_attach(Robots& r, RaceSession& session);
// The riding lines of a skill for a track (the loader's read_lines step):
// the table laid out for its gates, the file read (when it gives no line at
// all, lines are laid along the checkpoints), pruned and its route chains
// found. An earlier table is written first (robots_leave).
void robots_read_lines(Robots& r, Vfs& vfs, const CurrentTrack& track, int skill);
// The track is left: its learned lines are written (when saving) and dropped.
void robots_leave(Robots& r, Vfs& vfs);
// Writes the table now (when one is loaded); false when that failed.
bool robots_save_lines(Robots& r, Vfs& vfs);
// A rider the session has just built: a robot gets its roster personality
// (tester with practice) and its start drawn; any other slot stops being a robot.
void robots_add(Robots& r, int slot, const SlotRider& rider);
// The race is ready: every recorder starts empty.
void robots_race_ready(Robots& r);

// Where a rider who is not a robot turns to after a fall: a point 4 ahead
// on the best line of the stretch he rides. False when no line helps (the
// session then uses his next gate).
bool robots_line_target(const Robots& r, const BikeSim& bike, double target[2]);
// The tic a rider passed line gate number n: the start tic for -1, -1 when not passed.
int64_t robots_line_gate_tic(const Robots& r, int slot, int64_t n);
