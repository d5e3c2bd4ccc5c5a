// The arithmetic of the race HUD: the pit board's lines, the close-rider
// line, the tachometer needle, the gear atlas cell, the lean indicator's
// sector and the fading race-length caption. Drawing turns these into quads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LapRace;
struct RaceControl;
struct RenderStats;

// What the pit board shows for one rider.
struct PitBoardText {
  std::string name;                // the rider's name, drawn first
  std::vector<std::string> lines;  // "L%d P%d" (or "P%d"), the gap, "Last - ...", "Best - ..."
};

// The pit board of a rider slot: laps completed + 1 and position ("P%d"
// alone in a time trial); the gap in seconds at the last gate both passed to
// the rider ahead (negative), or for the leader to the second (positive);
// the last lap once two are completed; the best lap from lap 2 on when
// there is one. Lines that have nothing to show are left out.
PitBoardText hud_pit_board(const LapRace& laps, const RaceControl& rc, int slot, bool time_trial);
// " %.5s (%.1f) " for every rider ahead of the slot in the running order
// who is 0 to 3 s ahead at the last gate both passed and passed it within
// the last 15 s (now in tics); empty when none is.
std::string hud_close_riders(const LapRace& laps, const RaceControl& rc, int slot, int64_t now);
// "%d:%02d.%d": minutes, seconds and tenths.
std::string hud_minutes_tenths(double seconds);

// Clockwise turn of the tachometer needle from straight up, degrees: 0 rpm
// points 135 degrees left, 16000 rpm 135 degrees right.
double hud_needle_degrees(double rpm);
// The 3 x 3 gear atlas cell of gear value g: column g mod 3, row (g / 3) mod 3.
void hud_shifter_cell(int gear, int& column, int& row);

// The lean indicator's ring sector for a lean angle a (radians): from theta0
// to theta1 (radians from straight up, clockwise) in `steps` steps, red past
// pi/5.
struct LeanSector {
  double theta0, theta1;
  int steps;
  bool red;
};
LeanSector hud_lean_sector(double a);

// Opacity of the race-length caption t seconds after the load: full for
// 2 s, fading out by 3 s.
double hud_caption_opacity(double t);

// The render statistics display: this frame's drawing counts with their
// maxima, then the terrain's texture age, the reshades pending and the
// erosion samples buffered.
std::vector<std::string> hud_render_stat_lines(const RenderStats& now, const RenderStats& max, int texture_age,
                                               int reshades, int erode_buffered);
