// A generated track's script ("nofrills.js"): a lap board beside the finish
// line counting the leader's laps, with a green flag while racing, a white
// one on the last lap and the chequered flag at the finish; a crowd beside
// the landing of the track's biggest double that cheers (turns gold and
// jumps) while a rider is in the air over it; a horn at the gate drop and
// another at the finish; and a message to the player at each of those
// moments. The board and the crowd are billboards the script adds, so the
// riding lines' key (ground, surfaces, gates, statues) stays as it was.
#pragma once
#include <string>

#include "gamedata/track_course.h"
#include "gamedata/track_scenery.h"
#include "gamedata/track_terrain.h"

// Where the script puts things, worked out from the course and the scenery.
struct GdScriptPlan {
  double board[3];               // lap board: x, height above the ground, z
  double crowd[2];               // crowd: x, z
  double start_horn[3], finish_horn[3];  // absolute positions
  std::vector<GdPoint> jump;     // points along the biggest double, a few feet apart
  double jump_reach = 0;         // feet from those points that count as over the jump
  int jump_gates[2] = {-1, -1};  // the checkpoints a rider on the jump rides for
};

// False when the track has no double or no room for the board or the crowd.
bool gd_script_plan(const GdTrack& track, const GdTerrain& terrain, const GdCourse& course,
                    const GdScenery& scenery, GdScriptPlan& plan);
// The script's text.
std::string gd_script_text(const GdTrack& track, const GdScriptPlan& plan);
