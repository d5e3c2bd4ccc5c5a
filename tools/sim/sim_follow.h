// The gate-following helper that rides riders round a track without a
// robot: it aims each rider through his next timing gate, slows for sharp
// turns, rolls over jumps and steep faces, eases off a spinning rear wheel
// and walks a stuck bike back. lr-sim and the race tic benchmark use it.
#pragma once
#include "bike/bike_sim.h"

struct LapGate;
struct LapRace;
struct Terrain;

// A ControlVector: steer, throttle, front brake, rear brake, shift, clutch,
// dab, back up, lean.
struct FollowControls {
  float v[9] = {};
};

// What the helper keeps per rider.
struct FollowRider {
  double clutch = 1;        // eased lever engagement
  int stuck = 0;            // tics spent barely moving
  int backing = 0;          // tics of walking back still to go
  float backing_steer = 0;  // bars while walking back
  int crashes = 0;          // crashes reported so far (kept for the caller)
};

// The gate a rider rides for: the one at his gate counter; none without laps.
const LapGate* follow_next_gate(const LapRace& race, int slot);
// One tic of riding towards the next gate on the terrain.
FollowControls follow_gates(FollowRider& rider, const LapRace& race, const Terrain& terrain, int slot,
                            const BikeSim& bike);
// The bike's input from a control vector, the clutch lever eased one tic.
BikeInput follow_input(FollowRider& rider, const FollowControls& controls);
