// The race HUD drawn over the scene in screen units (text_draw.h): the
// gauges and telemetry of the viewed rider (suspension graph, tachometer
// and gear, pit board, close riders, lean indicator, track map, the race
// length at the start) and the race overlay (results table, running order
// ticker, lap flag, the corner text lines and the caption).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Renderer;
struct SimWorld;
struct LapRace;
struct RaceControl;
struct CurrentTrack;

// What the HUD shows, filled by the program each frame.
struct HudRace {
  const SimWorld* world = nullptr;      // the riders; none: no gauges
  const LapRace* laps = nullptr;        // none: no lap texts
  const RaceControl* control = nullptr;
  const CurrentTrack* track = nullptr;  // terrain, map picture, name
  int viewed_slot = 0;
  bool time_trial = false;
  bool lean_indicator = false;          // the rider's "lean_indicator" is "Yes"
  float map_scale = 1;                  // `map_scale`, 0.125..8
  bool suspension_graph = false;        // the console's switch
  std::string race_length;              // "%d laps" ... (or the series event's title)
  bool series = false;                  // race_length holds a series event's title
  std::string caption;                  // the viewed slot's caption, "" for none
  std::vector<std::string> corner_lines;  // the overlay's text lines (race/race_overlay.h)
  double race_seconds = 0;              // since the race began (the ticker's scroll)
};

// The viewed rider's gauges and telemetry (the Rider view).
void hud_draw_gauges(Renderer& r, const HudRace& hud, int width, int height);
// The race overlay (every view with a track).
void hud_draw_overlay(Renderer& r, const HudRace& hud, int width, int height);
// A line of text centred on line `line` of a 30-line grid (the caption,
// "Paused", the warm-up notice).
void hud_draw_grid_line(Renderer& r, int line, const char* text, int width, int height);
