/*
 * Rebuilds one rider's lap from a demo. read_states takes that rider's compact states straight
 * from the file. telemetry_read_lap then plays the demo back through a SimRace without robots
 * until the lap asked for is done or the states run out, takes the lap's bounds and gate crossings
 * from the session's lap timing, and decodes every state onto the rider's bike to read position,
 * engine, suspension, lean and tyre clearance. Speed, acceleration, distance and time are derived
 * from the decoded positions afterwards. telemetry_csv writes the rows, and telemetry_delta
 * matches a second lap to the first by distance.
 */
#include "telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/compact_state.h"
#include "bike/drivetrain.h"
#include "demo/demo_play.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "race/lap_timing.h"
#include "sim_race.h"
#include "track/terrain.h"

namespace {

// 5280 ft per mile over 3600 s per hour.
constexpr double FT_PER_S_PER_MPH = 1.4666666666666666;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
// A tyre this far above the ground (ft) is off it: the tyres of a bike on the
// ground sink into it a little, and its records are quantised.
constexpr double AIRBORNE_GAP = 0.15;
// Tics the playback runs past the rider's last state: his last gate needs
// the tics up to it.
constexpr int64_t PLAY_PAST_TICS = 64;
// A rider's ride ends where his states stop for this long (10 s; a recorder
// writes them every fourth tic), and the playback ends three hours of race
// in at the latest: the tics come from the file, and a hostile one must not
// keep the playback going for days.
constexpr int64_t RIDE_GAP_TICS = 10 * TICS_PER_SECOND;
// Both this bound and RIDE_GAP_TICS cut the states in read_states; the tic after the last kept
// state, plus PLAY_PAST_TICS, bounds the playback loop.
constexpr int64_t PLAY_MAX_TICS = 3 * 3600 * int64_t(TICS_PER_SECOND);

struct RecordedState {
  int64_t tic;
  CompactState state;
};

// Every state of one rider in a version-6 demo, in tic order (a tic
// recorded twice keeps its first state). The reader bounds every length it
// reads; the ordinal is checked against the header here.
bool read_states(Vfs& vfs, const TelemetryRequest& q, DemoHeader& header, std::vector<RecordedState>& out,
                 std::string* why) {
  DemoReader r;
  std::string problem;
  if (!demo_open(r, vfs, q.demo, &problem)) {
    *why = "can't read " + q.demo + ": " + problem;
    return false;
  }
  header = r.header;
  // Only the current demo version is read; any other is refused after its header is kept.
  if (r.header.version != DEMO_VERSION) {
    *why = q.demo + " is a version " + std::to_string(r.header.version) + " demo; only version " +
           std::to_string(int(DEMO_VERSION)) + " demos are read";
    demo_close(r);
    return false;
  }
  int riders = int(r.header.riders.size());
  // The ordinal is checked against the header's riders before any block is read, so the later
  // slot_of lookup gets a valid index.
  if (q.rider < 0 || q.rider >= riders) {
    *why = q.demo + " holds " + std::to_string(riders) + " riders: --rider takes 0 to " + std::to_string(riders - 1);
    demo_close(r);
    return false;
  }
  DemoBlock b;
  int status;
  while ((status = demo_block_next(r, b)) == 1) {
    if (b.type != DEMO_BLOCK_STATES) continue;
    // The entry count comes from the smaller of the payload read and the block's stated length,
    // and any partial entry at the end is dropped.
    size_t entries = std::min(r.payload.size(), size_t(b.length)) / DEMO_ENTRY_SIZE;
    for (size_t e = 0; e < entries; ++e) {
      const uint8_t* p = r.payload.data() + e * DEMO_ENTRY_SIZE;
      // Each entry is one rider byte, a 32-bit tic, then the compact state.
      if (p[0] != q.rider) continue;
      RecordedState s;
      s.tic = demo_get_u32(p + 1);
      memcpy(s.state.bytes, p + 5, COMPACT_STATE_SIZE);
      out.push_back(s);
    }
  }
  // A damaged file is not refused: the states read before the damage are kept.
  if (status < 0)
    fprintf(stderr, "lr-telemetry: %s is damaged at byte %lld: what comes before is used\n", q.demo.c_str(),
            (long long)b.offset);
  demo_close(r);
  // A stable sort keeps equal tics in file order, so unique keeps the first state recorded for
  // each tic.
  std::stable_sort(out.begin(), out.end(), [](const RecordedState& a, const RecordedState& c) { return a.tic < c.tic; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const RecordedState& a, const RecordedState& c) { return a.tic == c.tic; }),
            out.end());
  // The ride is cut at the first state that comes more than RIDE_GAP_TICS after the one before it,
  // or that lies past PLAY_MAX_TICS; that state and all after it are dropped.
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i].tic - out[i - 1].tic > RIDE_GAP_TICS || out[i].tic > PLAY_MAX_TICS) {
      out.resize(i);
      break;
    }
  // At least two states are needed for the differences that give speed.
  if (out.size() < 2 || out[0].tic > PLAY_MAX_TICS) {
    *why = q.demo + " holds no ride of rider " + std::to_string(q.rider);
    return false;
  }
  return true;
}

// What one decoded state shows.
struct Decoded {
  double p[3];  // frame position
  TelemetryRow row;
};

// Height of a tyre's lowest point above the terrain. It goes from the axle down the frame's local
// y axis by the rim radius (column 1 of the row-major 3x4 rotation, r[4*i+1]), using the frame's
// rotation and not the wheel body's, then straight down by the tyre radius. A tyre sunk into the
// ground gives a negative value.
double ground_clearance(const BikeSim& bike, int body, const BikeWheelSpec& wheel, const Terrain& terrain) {
  const dReal* axle = dBodyGetPosition(bike.body[body]);
  const dReal* r = dBodyGetRotation(bike.body[BIKE_FRAME]);
  double low[3];
  for (int i = 0; i < 3; ++i) low[i] = axle[i] - wheel.rim_radius * r[4 * i + 1];
  low[1] -= wheel.tyre_radius;
  return low[1] - terrain_height(terrain, float(low[0]), float(low[2]));
}

// Writes the state into the shared bike, replacing whatever it held, and reads the row back from
// it; tic order does not matter.
Decoded decode(const RecordedState& s, BikeSim& bike, const CompactSpace& space, const Terrain& terrain) {
  compact_state_decode(s.state, COMPACT_LAYOUT_CURRENT, bike, space);
  Decoded d;
  const dReal* p = dBodyGetPosition(bike.body[BIKE_FRAME]);
  for (int i = 0; i < 3; ++i) d.p[i] = p[i];
  TelemetryRow& row = d.row;
  row.tic = s.tic;
  row.x = p[0];
  row.y = p[1];
  row.z = p[2];
  row.rpm = bike.drive.engine_speed * DRIVETRAIN_RPM_PER_RAD_S;
  // The crash flag is read from the raw gear field. Gears are shown from 1, and 0 while crashed.
  row.crashed = compact_state_gear_field(s.state, COMPACT_LAYOUT_CURRENT) == COMPACT_GEAR_CRASHED;
  row.gear = row.crashed ? 0 : bike.drive.gear + 1;
  row.throttle = bike.drive.throttle;
  BikeSuspensionSample susp = bike_sim_suspension_sample(bike);
  row.fork = susp.fork_position;
  row.shock = susp.shock_position;
  row.lean = bike_sim_lean_angle(bike) * DEGREES_PER_RADIAN;
  // The lower of the two tyres, so the bike counts as airborne only when both tyres are clear by
  // more than AIRBORNE_GAP.
  row.height = std::min(ground_clearance(bike, BIKE_FRONT_WHEEL, bike.model->front_wheel, terrain),
                        ground_clearance(bike, BIKE_REAR_WHEEL, bike.model->rear_wheel, terrain));
  row.airborne = row.height > AIRBORNE_GAP;
  return d;
}

double gap(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Value of ys at x by straight lines between the points (xs ascending),
// held at the ends.
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  if (xs.empty()) return 0;
  if (x <= xs.front()) return ys.front();
  if (x >= xs.back()) return ys.back();
  // upper_bound gives the first x greater than the one asked for. A repeated x gives f = 0 rather
  // than a division by zero. With xs {0,10}, ys {0,5} and x = 4, the result is 2.
  size_t i = size_t(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
  double f = xs[i] > xs[i - 1] ? (x - xs[i - 1]) / (xs[i] - xs[i - 1]) : 0;
  return ys[i - 1] + f * (ys[i] - ys[i - 1]);
}

// Falls back to "rider N" when the header has no name, and adds the number in brackets when there
// is one, as in "Name (12)".
std::string rider_label(const DemoHeader& h, int ordinal) {
  const DemoRider& r = h.riders[size_t(ordinal)];
  std::string name = r.name.empty() ? "rider " + std::to_string(ordinal) : r.name;
  return r.number.empty() ? name : name + " (" + r.number + ")";
}

}  // namespace

bool telemetry_read_lap(const TelemetryRequest& q, TelemetryLap& lap, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  lap = TelemetryLap{};
  lap.demo = q.demo;
  lap.ordinal = q.rider;
  // Installs a sink that drops every message, so the playback prints nothing.
  message_set_sink([](void*, const char*) {}, nullptr);
  SimRace s;
  bool ok = false;
  DemoHeader header;
  std::vector<RecordedState> states;
  if (!sim_race_open(s, false)) {
    *why = "can't make the physics world";
  } else if (vfs_find_game_data(s.vfs) < 0) {
    *why = "no game data: set LR_HOME to the game-data folder";
  } else if (read_states(s.vfs, q, header, states, why)) {
    SimRaceRequest load;
    load.play = q.demo;
    if (!sim_race_load(s, load)) {
      *why = "can't play " + q.demo + " on its track " + header.track;
    } else {
      ok = true;
    }
  }
  if (!ok) {
    sim_race_close(s);
    return false;
  }
  lap.track = header.track;
  lap.rider = rider_label(header, q.rider);

  // The race as the game plays it back, to the rider's lap end or his last state.
  RaceSession& session = *s.session;
  SimWorld& w = session.world;
  const LapRace& laps = session.laps;
  // Maps the demo's rider ordinal to the slot the playback put him in; it is checked just below.
  int slot = s.demo->reader.slot_of[q.rider];
  int64_t last = states.back().tic + PLAY_PAST_TICS;
  // The sequence index of the gate that ends lap k: lap 1 takes first_lap gates, each later lap
  // normal_lap. With first_lap 12 and normal_lap 10, lap 1 ends at index 11 and lap 3 at 31.
  auto lap_end_index = [&](int k) { return int64_t(laps.first_lap) - 1 + int64_t(k - 1) * laps.normal_lap; };
  if (slot < 0 || slot >= SIM_SLOTS || !w.slots[size_t(slot)].bike) {
    *why = "rider " + std::to_string(q.rider) + " of " + q.demo + " could not be put on the track";
    sim_race_close(s);
    return false;
  }
  if (!laps.timing || laps.normal_lap <= 0) {
    *why = "the track " + header.track + " has no timing gates: no laps to show";
    sim_race_close(s);
    return false;
  }
  // Stops once the lap asked for is complete, or one tic past the rider's last state plus
  // PLAY_PAST_TICS; with no lap asked for, it runs to that tic so that the best lap can be chosen.
  while (w.tic <= last) {
    if (q.lap > 0 && laps_completed(laps, slot) >= q.lap) break;
    race_session_tic(session);
  }
  lap.laps_done = laps_completed(laps, slot);
  lap.lap = q.lap;
  // The best lap comes from lap timing; if there is none but a lap was completed, lap 1 is used.
  if (lap.lap == 0) {
    double best = 0;
    lap.lap = laps_best_lap(laps, slot, &best);
    if (lap.lap == 0 && lap.laps_done >= 1) lap.lap = 1;
  }
  if (lap.lap < 1 || lap.lap > lap.laps_done) {
    *why = lap.rider + " completed " + std::to_string(lap.laps_done) + (lap.laps_done == 1 ? " lap" : " laps") + " in " + q.demo +
           (lap.laps_done > 0 ? ": --lap takes 1 to " + std::to_string(lap.laps_done) : "");
    sim_race_close(s);
    return false;
  }
  int64_t end_index = lap_end_index(lap.lap);
  // Lap 1 starts at the session's start tic; a later lap starts at the crossing that ended the lap
  // before it.
  int64_t begin_index = lap.lap == 1 ? -1 : lap_end_index(lap.lap - 1);
  lap.start_tic = begin_index < 0 ? laps.start_tic : laps_crossing_tic(laps, slot, begin_index);
  lap.end_tic = laps_crossing_tic(laps, slot, end_index);
  lap.seconds = laps_lap_time(laps, slot, lap.lap);

  // Every state decoded on the rider's own bike (the race is over: nothing
  // else moves it), then what follows over time.
  BikeSim& bike = *w.slots[size_t(slot)].bike;
  const Terrain& terrain = s.loader.track.terrain;
  CompactSpace space = compact_space(&terrain);
  std::vector<Decoded> all;
  all.reserve(states.size());
  for (const RecordedState& st : states) all.push_back(decode(st, bike, space, terrain));
  // Closed only after decoding, which needs the bike and the terrain; everything used from here on
  // has been copied into all, states and lap.
  sim_race_close(s);

  size_t n = all.size();
  std::vector<double> tics(n), along(n), speed(n);
  for (size_t i = 0; i < n; ++i) {
    tics[i] = double(all[i].row.tic);
    along[i] = i == 0 ? 0 : along[i - 1] + gap(all[i].p, all[i - 1].p);
  }
  // Central differences (one-sided at the ends).
  for (size_t i = 0; i < n; ++i) {
    // Central differences: with states at tics 0, 4 and 8 and distances 0, 6 and 12 ft, the middle
    // speed is 12 ft over 8 tics' worth of seconds. The ends use their one neighbour, and a zero
    // time step gives 0.
    size_t a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
    double dt = (tics[b] - tics[a]) * TIC_SECONDS;
    speed[i] = dt > 0 ? (along[b] - along[a]) / dt : 0;
  }
  for (size_t i = 0; i < n; ++i) {
    size_t a = i > 0 ? i - 1 : i, b = i + 1 < n ? i + 1 : i;
    double dt = (tics[b] - tics[a]) * TIC_SECONDS;
    all[i].row.speed = speed[i] / FT_PER_S_PER_MPH;
    all[i].row.accel = dt > 0 ? (speed[b] - speed[a]) / dt : 0;
  }
  // Interpolated so that distance is 0 exactly at the lap's start tic, even when no state falls on
  // it.
  double origin = interpolate(tics, along, double(lap.start_tic));
  for (const Decoded& d : all) {
    if (d.row.tic < lap.start_tic || d.row.tic > lap.end_tic) continue;
    TelemetryRow row = d.row;
    // The index of d in all, recovered from its address, so it matches along.
    size_t i = size_t(&d - all.data());
    row.time = double(row.tic - lap.start_tic) * TIC_SECONDS;
    row.distance = along[i] - origin;
    lap.rows.push_back(row);
  }
  // Every gate crossing in the lap, with the last one flagged as the lap's end; crossings that
  // report a negative tic are skipped.
  for (int64_t k = begin_index + 1; k <= end_index; ++k) {
    TelemetryGate g;
    g.tic = laps_crossing_tic(laps, slot, k);
    if (g.tic < 0) continue;
    g.time = double(g.tic - lap.start_tic) * TIC_SECONDS;
    g.distance = interpolate(tics, along, double(g.tic)) - origin;
    g.lap_end = k == end_index;
    lap.gates.push_back(g);
  }
  if (lap.rows.empty()) {
    *why = q.demo + " holds no states of " + lap.rider + " in lap " + std::to_string(lap.lap);
    return false;
  }
  return true;
}

// The order here must match the fields in telemetry_csv's format string.
const char* const TELEMETRY_COLUMNS[] = {
    "distance_ft", "time_s",      "tic",         "x_ft",         "y_ft",        "z_ft",
    "speed_mph",   "accel_ft_s2", "rpm",         "gear",         "crashed",     "throttle",
    "front_brake", "rear_brake",  "fork_travel", "shock_travel", "lean_deg",    "height_ft",
    "airborne",
};
const int TELEMETRY_COLUMN_COUNT = int(sizeof TELEMETRY_COLUMNS / sizeof TELEMETRY_COLUMNS[0]);

std::string telemetry_csv(const TelemetryLap& lap) {
  std::string text;
  for (int c = 0; c < TELEMETRY_COLUMN_COUNT; ++c) text += std::string(c ? "," : "") + TELEMETRY_COLUMNS[c];
  text += "\n";
  char line[512];
  for (const TelemetryRow& r : lap.rows) {
    // The demo holds no brake levers: those columns stay empty.
    snprintf(line, sizeof line,
             "%.3f,%.4f,%lld,%.3f,%.3f,%.3f,%.3f,%.3f,%.2f,%d,%d,%.6f,,,%.6f,%.6f,%.3f,%.3f,%d\n", r.distance, r.time,
             (long long)r.tic, r.x, r.y, r.z, r.speed, r.accel, r.rpm, r.gear, int(r.crashed), r.throttle, r.fork,
             r.shock, r.lean, r.height, int(r.airborne));
    text += line;
  }
  return text;
}

// For each row of lap, this lap's time minus the other lap's time at the matching point; positive
// means this lap is behind.
std::vector<double> telemetry_delta(const TelemetryLap& lap, const TelemetryLap& other) {
  std::vector<double> out;
  // With nothing to compare against, every row gets 0.
  if (other.rows.empty()) return std::vector<double>(lap.rows.size(), 0);
  // Marks matched between the laps: the start, each gate, the end.
  std::vector<double> mine{0}, theirs{0};
  // Gates are paired only when both laps have the same number of them; otherwise only the start
  // and the end are matched.
  if (lap.gates.size() == other.gates.size())
    for (size_t g = 0; g < lap.gates.size(); ++g) {
      mine.push_back(lap.gates[g].distance);
      theirs.push_back(other.gates[g].distance);
    }
  double my_end = lap.rows.back().distance, their_end = other.rows.back().distance;
  // The end is added when there are no gates or the last gate lies before the last row.
  if (mine.size() == 1 || mine.back() < my_end) {
    mine.push_back(my_end);
    theirs.push_back(their_end);
  }
  // Marks must rise for the mapping.
  for (size_t i = 1; i < mine.size(); ++i) {
    mine[i] = std::max(mine[i], mine[i - 1]);
    theirs[i] = std::max(theirs[i], theirs[i - 1]);
  }
  std::vector<double> their_distance, their_time;
  for (const TelemetryRow& r : other.rows) {
    their_distance.push_back(r.distance);
    their_time.push_back(r.time);
  }
  // My distance is mapped through the marks to theirs, then their time is looked up at that
  // distance. With marks {0,1000} and {0,1100}, my row at 500 ft maps to their 550 ft; at 21 s
  // against their 20 s there, the row gets +1.
  for (const TelemetryRow& r : lap.rows) {
    double d = interpolate(mine, theirs, r.distance);
    out.push_back(r.time - interpolate(their_distance, their_time, d));
  }
  return out;
}
