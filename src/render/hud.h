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

// Screen units (the window's half height 1, x from -aspect to aspect, y up).
struct HudBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // left, bottom, right, top; empty when x1 <= x0
};

// Where the results table goes: its row height and its panel. The table
// is `columns` row heights wide and `rows` rows (title and headings
// included) high; its panel has half a row's margin round it. It stands
// centred under the ticker at 0.075 a row, smaller when the rows would not
// fit the window; where the corner text lines (the box `corner`) would meet
// it, it moves right of them or below them, whichever keeps it the larger,
// shrunk to the room there (when no room is left for rows that can still
// be read, it stays centred).
struct HudResultsPlace {
  float line;   // row height
  HudBox panel;
};
HudResultsPlace hud_results_place(float aspect, float columns, int rows, const HudBox& corner);
// The box of the overlay's corner text lines: `count` lines of a 30-line
// grid from line 3 down, 1/30 from the left edge, the widest `widest` line
// heights wide, with their shadow; empty without lines.
constexpr int HUD_GRID_LINES = 30;
constexpr int HUD_CORNER_FIRST_LINE = 3;
constexpr float HUD_CORNER_LEFT = 1.0f / HUD_GRID_LINES;
HudBox hud_corner_box(float aspect, float widest, int count);

// The render statistics display: this frame's drawing counts with their
// maxima, then the terrain's texture age, the reshades pending and the
// erosion samples buffered.
std::vector<std::string> hud_render_stat_lines(const RenderStats& now, const RenderStats& max, int texture_age,
                                               int reshades, int erode_buffered);
