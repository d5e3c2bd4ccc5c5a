// The gate-following helper that rides riders round a track until the
// robots' own auto pilot does: it aims each rider through his next timing
// gate, slows for sharp turns, rolls over jumps and steep faces, eases off a
// spinning rear wheel, walks a stuck bike back, and pulls off the racing
// line once over the finish. lr-sim and the race tic benchmark ride with it.
#pragma once
#include <cstdint>

#include "bike/bike_sim.h"

struct LapGate;
struct LapRace;
struct RaceSession;
struct Terrain;

// A ControlVector: steer, throttle, front brake, rear brake, shift, clutch,
// dab, back up, lean.
struct FollowControls {
  float v[9] = {};
};

// What the helper keeps per rider.
struct FollowRider {
  int stuck = 0;             // tics spent barely moving
  int backing = 0;           // tics of walking back still to go
  float backing_steer = 0;   // bars while walking back
  int crashes = 0;           // crashes reported so far (kept for the caller)
  int64_t finished_at = -1;  // tic the rider was first seen over the line
};

// The gate at a sequence index, or none.
const LapGate* follow_gate_at(const LapRace& laps, int64_t index);
// How far the frame is from the racing line past the finish, ft (0 without one).
double follow_off_the_line(const LapRace& laps, int slot, const BikeSim& bike);
// One tic of the helper's riding of a slot's bike over the terrain: aim
// through the next gate, walk the bike back when stuck, pull off the line
// once finished.
FollowControls follow_gates(FollowRider& rider, const RaceSession& session, const Terrain& terrain, int slot,
                            const BikeSim& bike);
// Hands a control vector to the bike; the clutch lever is eased in from the
// bike's own engagement, as a player's is.
void follow_input(BikeSim& bike, const FollowControls& controls);
