// Lines for a track nobody has ridden yet: lines laid along the track's
// centre line and lanes beside it, at speeds its bends and bumps allow. Robots can ride these from
// the first race, and their own rides replace them as they learn.
#pragma once
#include <vector>

#include "robots/riding_lines.h"

struct GateSet;
struct Terrain;

struct CentrePoint {
  double x, z;  // ft
};

// How the lines are laid and how fast they ask to be ridden.
struct BootstrapSpeeds {
  double top = 55;         // ft/s on straights
  double lateral = 18;     // ft/s^2 of cornering
  double braking = 12;     // ft/s^2
  double accelerating = 9; // ft/s^2
  double steep = 0.3;      // a rise or fall per foot that counts as a jump face
  double rough = 12;       // ft/s over jumps (halfway to top speed over gentler bumps)
  // Learned limits: ft/s per foot along the centre line resampled a point
  // per foot from its first point (see lines_centre_nearest); used when it
  // has one entry per point, else none.
  std::vector<float> cap;
  // Lanes: ft to the right of the centre line (none: the centre line
  // alone). Every table gets a line in each lane and lines from each lane to
  // the lanes at most lane_change ft from it, so that robots can pass.
  std::vector<double> lanes;
  double lane_change = 6;
  // Profiles worked out by the caller (lr-learn's, from what the bike and
  // the ground allow), one per lane, a value per point of the lane as
  // lines_lane_points lays it: the speed (ft/s) and, where the bike flies,
  // the height of the ground under its flight path plus the flight (NaN on
  // the ground). Used instead of the profile above when they have an entry
  // per lane and a value per point.
  std::vector<std::vector<double>> lane_speed;
  std::vector<std::vector<float>> lane_flight;
};

// The points of a lane (a point per foot of the resampled closed centre
// line, moved offset ft to its right); empty when the line is too short.
std::vector<CentrePoint> lines_lane_points(const std::vector<CentrePoint>& centre, double offset);

// A closed centre line through the checkpoints of the gate sequence (a
// centripetal Catmull-Rom spline through them, starting at the grid), for
// tracks whose own centre line is not known.
std::vector<CentrePoint> lines_centre_from_gates(const GateSet& gates);
// The speed the lines ask for at each foot along the closed centre line
// (resampled a point per foot from its first point): bends, jumps, the
// caps, then braking before and accelerating after the slow places.
std::vector<double> lines_centre_profile(const std::vector<CentrePoint>& centre, const Terrain* terrain,
                                         const BootstrapSpeeds& speeds);
// The index of the resampled centre line's point nearest (x, z); -1 when
// the line is too short to ride.
int64_t lines_centre_nearest(const std::vector<CentrePoint>& centre, double x, double z);
// Fills every empty table of a table laid out for the gates with lines
// along the closed centre line from their first gate to their third: one in
// each lane and one from each lane to each lane near it (from the grid for
// the first lap's first lines, one from each starting gate onto the lane
// nearest it). Points every quarter second at the profile's speed (the
// slower lane's while changing), 2.5 ft above the ground or the flight; a
// point in the air has its speed negated, and a flight gets a point soon
// after the take-off so that every flight of half a second holds a pair.
// Returns the lines added.
int lines_bootstrap(LineTable& table, const GateSet& gates, const Terrain* terrain,
                    const std::vector<CentrePoint>& centre, const BootstrapSpeeds& speeds);
