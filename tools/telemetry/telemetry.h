// Lap telemetry from a demo: one rider's recorded states over one lap, with
// what each state gives directly (engine speed, gear, throttle, suspension,
// pose) and what follows from the states over time (speed, acceleration,
// distance along the lap, height above the ground, airborne). The demo is
// played back on its own track as the game plays it, so that the laps and
// the timing gates are the ones the game would show.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One recorded state of the rider.
struct TelemetryRow {
  int64_t tic = 0;          // the state's tic
  double time = 0;          // seconds since the lap began
  double distance = 0;      // ft the frame travelled since the lap began
  double x = 0, y = 0, z = 0;  // frame position, ft
  double speed = 0;         // mph, from the frame's positions before and after
  double accel = 0;         // ft/s², from the speeds before and after (negative slowing)
  double rpm = 0;           // engine speed
  int gear = 0;             // 1 first .. 6 sixth (0 while crashed)
  bool crashed = false;     // off the bike (gear means nothing then)
  double throttle = 0;      // 0..1 in fifteenths
  double fork = 0;          // fork travel used, 0 extended .. 1 bottomed
  double shock = 0;         // rear travel used (swingarm), 0 .. 1
  double lean = 0;          // degrees from upright, positive leaning left
  double height = 0;        // ft from the lower tyre's lowest point to the ground under it
  bool airborne = false;    // both tyres clear of the ground
};

// A timing gate passed during the lap.
struct TelemetryGate {
  int64_t tic = 0;
  double time = 0;      // seconds since the lap began
  double distance = 0;  // ft along the lap (interpolated between states)
  bool lap_end = false; // the finish line
};

// One rider's lap.
struct TelemetryLap {
  std::string demo;         // file it came from
  std::string track;        // track folder
  std::string rider;        // rider name (number in brackets)
  int ordinal = 0;          // rider in the demo, 0 first
  int lap = 0;              // 1 first
  int laps_done = 0;        // laps the rider completed in the demo
  int64_t start_tic = 0, end_tic = 0;
  double seconds = 0;       // lap time
  std::vector<TelemetryRow> rows;
  std::vector<TelemetryGate> gates;
};

struct TelemetryRequest {
  std::string demo;   // a file, or a game-data name
  int rider = 0;      // ordinal in the demo's header, 0 first
  int lap = 0;        // 1 first; 0 the rider's fastest complete lap
};

// Plays the demo to the end of the lap and fills lap. False with *why set
// when the demo can't be read (a message the rider can act on), the rider or
// the lap is not in it, or the game data is missing.
bool telemetry_read_lap(const TelemetryRequest& request, TelemetryLap& lap, std::string* why);

// The lap as CSV text: a header line of column names, one line per state.
std::string telemetry_csv(const TelemetryLap& lap);
// The column names in order.
extern const char* const TELEMETRY_COLUMNS[];
extern const int TELEMETRY_COLUMN_COUNT;

// Time lost (positive) or gained (negative) by lap against other at each of
// lap's rows, in seconds: the two laps are matched by distance, gate section
// by gate section when they pass the same number of gates (else over the
// whole lap), so that a longer line is not counted as lost time.
std::vector<double> telemetry_delta(const TelemetryLap& lap, const TelemetryLap& other);

// The plot as PNG bytes: speed with the gear bands, engine speed, suspension
// travel, the gates marked, and with other (may be null) its speed and the
// time gained or lost against it. False when cairo fails.
bool telemetry_plot_png(const TelemetryLap& lap, const TelemetryLap* other, std::vector<uint8_t>& png);
