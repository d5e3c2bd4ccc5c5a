// What the bike and the ground allow along a lane of a track: the grip in
// each bend (a berm lets more), braking into the bends and accelerating out
// of them, and for each jump the take-off speed whose flight lands on the
// landing's downslope. lr-learn lays its lines at these speeds and reports
// each bend and jump with the speed computed and the speed ridden.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "robots/line_bootstrap.h"

struct SurfaceTable;
struct Terrain;

// How a skill rides: the share of the grip it asks for, how hard it brakes
// and accelerates, and which jumps it flies.
struct PlanSkill {
  double grip = 0.85;          // share of the ground's grip (with the berm's help) asked in a bend
  double most_lateral = 1.5;   // g of cornering at most
  double braking = 20;         // ft/s^2
  double accelerating = 14;    // ft/s^2 from a standstill, less towards the top speed
  double top = 80;             // ft/s
  double rough = 28;           // ft/s over jump faces and bumps not flown
  bool fly_tables = true;      // tabletops (and step-ups)
  bool fly_doubles = true;     // doubles, triples: jumps with a gap to clear
};
// The skills' ways: 0 novice, 1 amateur, 2 expert.
PlanSkill plan_skill(int skill);

enum PlanKind { PLAN_BEND, PLAN_TABLE, PLAN_DOUBLE };

// A bend's slowest point or a jump's lip on a lane.
struct PlanFeature {
  PlanKind kind = PLAN_BEND;
  size_t at = 0;           // lane point (the bend's slowest, the jump's lip)
  double computed = 0;     // ft/s: the bend's speed, the jump's take-off speed
  bool flown = false;      // a jump the lane flies (else rolled at the rough speed)
  size_t land = 0;         // lane point the flight comes down at
  double flight = 0;       // s in the air
  double radius = 0;       // ft, a bend's
  double bank = 0;         // rad, a bend's help from its berm
};

struct LanePlan {
  std::vector<double> speed;         // ft/s per lane point
  std::vector<float> flight;         // height of the flight above the ground's datum (NaN: on the ground)
  std::vector<PlanFeature> features; // bends and jumps in order along the lane
};

// The plan of a lane (its points a foot apart, closed) for a skill, with
// learned caps (ft/s per point, or empty) and, per jump lip (by lane
// point), a learned change of its take-off speed (empty: none).
LanePlan plan_lane(const std::vector<CentrePoint>& lane, const Terrain& terrain, const SurfaceTable* surfaces,
                   const PlanSkill& skill, const std::vector<float>& cap);

// One line of the report: "bend at 812 ft: R 58 ft, berm 21 deg, computed 47.1 ft/s, ridden 44.0 ft/s".
std::string plan_feature_text(const PlanFeature& f, double ridden);
