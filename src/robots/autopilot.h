// The auto pilot: a robot rider is an ordinary bike whose controls are set
// each tic from here instead of by a player. It picks riding lines table by
// table, strings their points into a path, and follows the path with a
// steering controller (a target lean from the path's curvature and the
// ground's grip) and a speed controller (throttle, brakes, clutch). It also
// handles the start, riders ahead, jumps, being stuck and slowing down after
// the finish. A personality decides which route it prefers and how quickly
// it reacts to the gate.
//
// Units: feet, seconds, radians; tics of 1/128 s.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "robots/riding_lines.h"

struct BikeSim;
struct LapRace;
struct SimWorld;

// Personalities, by number (0: not a robot).
enum PilotPersonality {
  PILOT_NONE = 0,
  PILOT_ALDER = 1,
  PILOT_BIRCH = 2,
  PILOT_CEDAR = 3,
  PILOT_TESTER = 4,
  PILOT_PERSONALITIES = 5,
};

struct PilotStyle {
  const char* name;
  int mode;             // route mode normally
  int leading_mode;     // route mode when leading by more than the lead time
  double lead_time;     // s
  double delay_low;     // reaction delay after the gate drops, s: uniform low..high
  double delay_high;
};
// The style of a personality number (1..4; anything else gives alder's).
const PilotStyle& pilot_style(int personality);
// The personality with this name; an unknown name logs
// "auto pilot personality '%s' not found" and gives 1.
int pilot_personality_find(const char* name);

enum {
  PILOT_FOLLOWED = 4,       // lines remembered per robot
  PILOT_PATH_AHEAD = 10,    // points kept ahead of the cursor
  PILOT_PATH_BEHIND = 30,   // points kept behind it
  PILOT_PATH_UNDER = 4,     // points kept behind the frame's own place on the path
  PILOT_CHAIN_TABLES = 4,   // tables a pick looks ahead (two stretches each: 8)
};

// One line a robot took into its path.
struct PilotFollowed {
  int table = -1;        // its table
  int serial = 0;        // its serial (0: none)
  int64_t end_gate = 0;  // line gate number it ends at
};

// The start: revving at the gate, the reaction and the launch.
struct PilotStart {
  double rev_until = 0;     // s since the load: the present rev phase ends
  int rev_phase = 0;        // 0 waiting, 1 revving, 2 resting
  double hold_until = 0;    // s: holding with the throttle shut until then
  double launch = 0;        // s: the robot leaves the gate
};

struct RobotPilot {
  int personality = PILOT_NONE;   // PilotPersonality; 0: the slot is not a robot
  std::vector<LinePoint> path;    // the path being followed
  int cursor = 0;                 // path point the robot rides for
  int64_t cursor_tic = 0;         // tic the cursor last advanced
  double position = 0;            // fractional index of the frame along the path
  int64_t path_end_gate = -1;     // line gate number the path ends at (-1: the start)
  int picked = 0;                 // lines picked
  PilotFollowed followed[PILOT_FOLLOWED];  // the last lines taken, newest first
  int stuck = 0;                  // 3: recovering; each cursor advance lowers it
  PilotStart start;
  double throttle = 0;            // last throttle output
  int64_t lean_limited_tic = -1000000;  // tic of the last lean limit
  bool finished = false;          // saw its finish: slowing down on the path
  bool was_crashed = false;       // the rider was off the bike last tic
  // The target speeds are the path's scaled by this (1 in a race; lr-learn
  // tries its lines at other speeds).
  double speed_scale = 1;
  // What the last riding tic aimed for (for watching a robot).
  double target_speed = 0;        // ft/s
  double target_lean = 0;         // rad
};

// One rider as the others see him to keep out of his way: his frame and
// the box he sweeps in the next second.
struct PilotTrafficRider {
  const BikeSim* bike = nullptr;  // none: the slot is empty
  double p[3] = {0, 0, 0};        // frame position
  double dir[2] = {0, -1};        // direction of travel in x and z
  double box[4][2] = {};          // corners of the swept box in x and z
  double reach = 0;               // farthest corner from p in x and z
};

// Every rider's traffic record, read once per world step: the bodies do not
// move between steps, so every robot of a tic sees the same as if it read
// them itself.
struct PilotTraffic {
  const SimWorld* world = nullptr;  // the world read
  uint64_t steps = 0;               // its step count when read
  std::vector<PilotTrafficRider> riders;  // by slot
};

// Reads the riders of the world unless the record is already of its present step.
void pilot_traffic_read(PilotTraffic& t, const SimWorld& world);

// What a step reads of the race around the robot.
struct PilotRace {
  SimWorld* world = nullptr;      // the riders
  int64_t world_tic = 0;          // the tic being run
  int64_t start_tic = 0;          // the gate drop
  const LapRace* laps = nullptr;
  LineTable* lines = nullptr;     // may have no tables
  std::mt19937* random = nullptr; // the program's generator
  bool practice = false;          // --practice
  int verbosity = 0;
  PilotTraffic* traffic = nullptr;  // shared by the robots of a race (none: each step reads its own)
};

// A robot placed at the gate: its personality, an empty path and the start
// timeline drawn from the generator.
void pilot_place(RobotPilot& p, int personality, std::mt19937& random);

// One tic of a robot's controls, before its physics step.
void pilot_step(RobotPilot& p, int slot, BikeSim& bike, const PilotRace& race);

// Where a fallen robot turns to: its path at the cursor. False with an empty path.
bool pilot_realign_target(const RobotPilot& p, double target[2]);

// --- Parts, for tests ------------------------------------------------------------

// The start timeline: throttle, clutch engagement, dab and whether the bike
// is held (brakes on, second gear) at a time in s since the load, for a gate
// that drops at start (s). Draws the next rev phase from the generator when
// one ends.
struct PilotStartControls {
  bool starting = true;   // false once the launch has run its 2 s
  bool hold = false;      // held at the gate: brakes on, second gear, no auto shift
  double throttle = 0;
  double clutch = 0;      // engagement
  double dab = 1;
  bool second_gear = false;  // keep second gear (no auto shift)
};
PilotStartControls pilot_start_controls(RobotPilot& p, double now, double start, std::mt19937& random);

// The speed controller: throttle, brakes and clutch for speed v and target V.
struct PilotSpeedIn {
  double v = 0, target = 0;
  bool rear_contact = true;
  bool front_lower = false;     // front wheel lower than the rear
  double front_above_rear = 0;  // ft
  double pitch_rate = 0;        // about the frame's x axis, rad/s
  bool crashed = false;
  int gear = 1;                 // 0 = first
  double rpm = 0;
  double downshift_rpm = 0;
};
struct PilotSpeedOut {
  double throttle = 0, front_brake = 0, rear_brake = 0, clutch = 1;
};
PilotSpeedOut pilot_speed_control(const PilotSpeedIn& in);

// Appends a line's points to a path: the last up to five points before the
// joint are replaced by a cubic Hermite curve from the point five before the
// end to the line's start (each keeping the lower of its old and the
// interpolated speed); an empty path first takes the line's first point five
// times.
void pilot_path_append(std::vector<LinePoint>& path, const std::vector<LinePoint>& line);
