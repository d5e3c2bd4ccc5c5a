// A flat track for race tests: six checkpoints round a square, a first lap
// of 6 and laps of 6. The fourth (index 3, at 700, 700) points along -z, the
// others carry no direction.
#pragma once
#include "bikerig/bike_rig.h"
#include "track/track_load.h"

inline void square_track(CurrentTrack& track) {
  bike_rig_terrain(track.terrain, 8, 4, 0);
  track.folder = "tracks/flat";
  const float points[6][2] = {{300, 300}, {600, 300}, {700, 500}, {700, 700}, {400, 800}, {300, 600}};
  for (int i = 0; i < 6; ++i) {
    Checkpoint cp{};
    cp.position[0] = points[i][0];
    cp.position[2] = points[i][1];
    cp.size = 20;
    if (i == 3) cp.direction[2] = -1;
    track.gates.checkpoints.push_back(cp);
    track.gates.sequence.push_back(i);
  }
  for (int i = 0; i < 6; ++i) track.gates.sequence.push_back(i);
  track.gates.first_lap_length = track.gates.first_lap_counted = 6;
  track.gates.normal_lap_length = track.gates.normal_lap_counted = 6;
}
