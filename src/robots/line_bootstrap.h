// Lines for a track nobody has ridden yet: one line per table laid along the
// track's centre line, at speeds the bends allow. Robots can ride these from
// the first race, and their own rides replace them as they learn.
#pragma once
#include <vector>

#include "robots/riding_lines.h"

struct GateSet;
struct Terrain;

struct CentrePoint {
  double x, z;  // ft
};

struct BootstrapSpeeds {
  double top = 55;         // ft/s on straights
  double lateral = 18;     // ft/s^2 of cornering
  double braking = 12;     // ft/s^2
  double accelerating = 9; // ft/s^2
  double steep = 0.3;      // a rise or fall per foot that counts as a jump face
  double rough = 12;       // ft/s over jumps (halfway to top speed over gentler bumps)
};

// A closed centre line through the checkpoints of the gate sequence (a
// centripetal Catmull-Rom spline through them, starting at the grid), for
// tracks whose own centre line is not known.
std::vector<CentrePoint> lines_centre_from_gates(const GateSet& gates);
// Fills every empty table of a table laid out for the gates with one line
// along the closed centre line from its first gate to its third (from the
// grid for the first lap's first lines). Points every quarter second at the
// profile's speed, 2.5 ft above the ground. Returns the lines added.
int lines_bootstrap(LineTable& table, const GateSet& gates, const Terrain* terrain,
                    const std::vector<CentrePoint>& centre, const BootstrapSpeeds& speeds);
