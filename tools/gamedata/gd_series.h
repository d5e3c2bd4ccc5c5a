// The points series of the game data: a championship over the generated
// tracks, and a series that names a track no one has installed, which the
// game reports and leaves out of its list.
#pragma once
#include <string>

#include "gamedata/gd_plan.h"

// "Loam Cup": five robots of mixed bikes at Amateur skill; a race day of two
// motos at Clay Pit, then a single event at Sand Hill of 3 minutes plus a lap.
std::string gd_series_cup_text();
// A series whose second event is on "mudbog", a track the data does not have.
std::string gd_series_missing_track_text();
void gd_series_plan(GdPlan& plan, const std::string& archive);
