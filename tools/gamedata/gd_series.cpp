#include "gamedata/gd_series.h"

namespace {

// Points for places 1..40: 25, 22, 20, 18, 16, then one fewer a place down to
// 1 at 20th, none beyond.
std::string points_line(int scale_percent) {
  static const int table[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  std::string out;
  for (int i = 0; i < 40; ++i) {
    int p = i < 20 ? table[i] * scale_percent / 100 : 0;
    out += std::to_string(p) + (i == 39 ? "\n" : " ");
  }
  return out;
}

std::string no_points() { return points_line(0); }

// One event: name, track, minutes and laps, moto points, race day points
// (none for a moto that does not close its race day).
std::string event(const char* name, const char* track, int minutes, int laps, bool closes_day, int day_scale) {
  return std::string("\"") + name + "\" " + track + " " + std::to_string(minutes) + " " + std::to_string(laps) +
         "\n" + points_line(100) + (closes_day ? points_line(day_scale) : no_points());
}

}  // namespace

std::string gd_series_cup_text() {
  return "\"Loam Cup\"\n"
         "5 Amateur\n"
         "21 44 57 68 83\n"
         "3\n" +
         event("Clay Pit Moto 1", "claypit", 0, 3, false, 0) + event("Clay Pit Moto 2", "claypit", 0, 3, true, 200) +
         event("Sand Hill Final", "sandhill", 3, 1, true, 200);
}

std::string gd_series_missing_track_text() {
  return "\"Bog Trotter\"\n"
         "3 Novice\n"
         "25 46 72\n"
         "2\n" +
         event("Clay Pit Opener", "claypit", 0, 2, true, 100) + event("Mud Bog Decider", "mudbog", 0, 2, true, 100);
}

void gd_series_plan(GdPlan& plan, const std::string& archive) {
  gd_plan_add_text(plan, archive, "series/loam_cup.series", GD_PLAIN, gd_series_cup_text());
  gd_plan_add_text(plan, archive, "series/bog_trotter.series", GD_PLAIN, gd_series_missing_track_text());
}
