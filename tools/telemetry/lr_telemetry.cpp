// lr-telemetry: one rider's lap from a demo as a CSV file and a plot.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/usage.h"
#include "telemetry.h"
#include "vfs/vfs.h"

namespace {

const char usage_text[] =
    "usage: lr-telemetry DEMO [--rider N] [--lap K] [--compare DEMO2[:RIDER[:LAP]]] [--out PREFIX]\n"
    "  Plays the demo on its own track as the game does and writes one rider's lap as PREFIX.csv\n"
    "  (one line per recorded state) and PREFIX.png (speed over the gear bands, engine speed,\n"
    "  suspension travel, the timing gates, and with --compare the time gained or lost).\n"
    "  --rider N      the rider, 0 the first of the demo's header (default 0)\n"
    "  --lap K        the lap, 1 the first (default: the rider's fastest, lap 1 never counting\n"
    "                 when there are others)\n"
    "  --compare D[:R[:K]]  compare with rider R's lap K of demo D (default: the same rider\n"
    "                 number, his fastest lap); D may be the same demo\n"
    "  --out PREFIX   where the files go (default: the demo's name without .lrdemo, then\n"
    "                 -rN-lapK)\n"
    "  --help, -h     this text\n"
    "  What the columns are and where they come from. A demo holds each rider's compact state\n"
    "  every fourth tic: position and attitude of the frame and the rider, steering, fork and\n"
    "  swingarm travel, wheel angles, gear, throttle in fifteenths and engine speed. Read\n"
    "  directly: tic, x/y/z_ft (frame), rpm, gear (1 first; 0 while crashed), crashed, throttle (0..1), fork_travel and\n"
    "  shock_travel (0 extended .. 1 bottomed), lean_deg (frame roll, positive to the left).\n"
    "  Derived: time_s and distance_ft (the frame's path) from the lap's start at the gate\n"
    "  drop or the finish line; speed_mph from the frame's positions at the states before and\n"
    "  after; accel_ft_s2 from those speeds; height_ft, the lower tyre's clearance over the\n"
    "  track's ground with the wheels placed from the state; airborne when both tyres are\n"
    "  more than 0.15 ft clear. The brake levers are not recorded: front_brake and rear_brake\n"
    "  stay empty (a negative accel_ft_s2 with the throttle shut shows the braking).\n"
    "  The laps and the gate crossings are the game's own, from playing the demo back.\n"
    "  LR_HOME names the game-data folder; DEMO may be a file or a game-data name.\n";

// Parses a whole decimal number from lo to hi into out, and leaves out untouched on failure. Null,
// empty text, trailing characters ("12x") and any value out of range are refused; an overflowing
// value comes back from strtol at LONG_MAX or LONG_MIN, which the range check also refuses.
bool whole(const char* text, long lo, long hi, int& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (*end || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

// other_rider_set records whether --compare named a rider; if not, parse copies the main rider
// across once every argument is read.
struct Options {
  TelemetryRequest main;
  bool compare = false;
  TelemetryRequest other;
  bool other_rider_set = false;
  std::string out;
};

// "DEMO[:RIDER[:LAP]]": the numbers are taken from the right, so that a
// file name may hold colons of its own.
bool parse_compare(const std::string& text, TelemetryRequest& q, bool& rider_set) {
  // Two numbers at most are peeled off from the right, and the loop stops at the first tail that
  // is not a whole number. "a:b.lrdemo:3:2" gives name "a:b.lrdemo", rider 3 and lap 2.
  // "x.lrdemo:7" gives rider 7. In "a:b:c" the tail "c" is not a number, so the whole text is the
  // name.
  std::string name = text;
  std::vector<int> numbers;
  for (int i = 0; i < 2; ++i) {
    size_t colon = name.rfind(':');
    int v;
    if (colon == std::string::npos || !whole(name.c_str() + colon + 1, 0, 1000, v)) break;
    numbers.insert(numbers.begin(), v);
    name.erase(colon);
  }
  if (name.empty()) return false;
  q.demo = name;
  // A single number is always the rider and never the lap.
  if (numbers.size() >= 1) {
    q.rider = numbers[0];
    rider_set = true;
  }
  if (numbers.size() == 2) {
    // Rider 0 is valid, but lap 0 is refused.
    if (numbers[1] < 1) return false;
    q.lap = numbers[1];
  }
  return true;
}

// Options that take a value consume the next argument, and a missing value is caught before it is
// read. Only the first bare argument becomes the demo; a second one is refused.
bool parse(int argc, char** argv, Options& o, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool takes = a == "--rider" || a == "--lap" || a == "--compare" || a == "--out";
    if (takes && !v) {
      problem = a + " needs a value";
      return false;
    }
    if (takes) ++i;
    if (a == "--rider") {
      if (!whole(v, 0, 159, o.main.rider)) return (problem = "--rider takes 0 to 159, not '" + std::string(v) + "'", false);
    } else if (a == "--lap") {
      if (!whole(v, 1, 1000, o.main.lap)) return (problem = "--lap takes 1 or more, not '" + std::string(v) + "'", false);
    } else if (a == "--compare") {
      o.compare = true;
      if (!parse_compare(v, o.other, o.other_rider_set))
        return (problem = "--compare takes DEMO[:RIDER[:LAP]], not '" + std::string(v) + "'", false);
    } else if (a == "--out") {
      o.out = v;
      if (o.out.empty()) return (problem = "--out needs a name", false);
    } else if (!a.empty() && a[0] != '-' && o.main.demo.empty()) {
      o.main.demo = a;
    } else {
      problem = a[0] == '-' ? "bad option '" + a + "'" : "one DEMO only";
      return false;
    }
  }
  if (o.main.demo.empty()) {
    problem = "no DEMO";
    return false;
  }
  // Done after the loop, so --rider counts whether it comes before or after --compare.
  if (o.compare && !o.other_rider_set) o.other.rider = o.main.rider;
  return true;
}

// Builds the file prefix from the demo's base name. "demos/race.lrdemo" with rider ordinal 2 and
// lap 3 gives "race-r2-lap3". A name that is exactly ".lrdemo" keeps its suffix, because the size
// test needs more than 7 characters.
std::string default_prefix(const TelemetryLap& lap) {
  std::string base = lap.demo;
  size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  if (base.size() > 7 && base.compare(base.size() - 7, 7, ".lrdemo") == 0) base.erase(base.size() - 7);
  return base + "-r" + std::to_string(lap.ordinal) + "-lap" + std::to_string(lap.lap);
}

}  // namespace

int main(int argc, char** argv) {
  if (usage_asks_help(argc, argv)) return usage_help(usage_text);
  Options o;
  std::string problem;
  if (!parse(argc, argv, o, problem)) return usage_refuse("lr-telemetry", problem, usage_text);

  TelemetryLap lap, other;
  std::string why;
  // The main lap is read before the comparison, so its errors are reported first.
  if (!telemetry_read_lap(o.main, lap, &why)) {
    fprintf(stderr, "lr-telemetry: %s\n", why.c_str());
    return 1;
  }
  if (o.compare) {
    if (!telemetry_read_lap(o.other, other, &why)) {
      fprintf(stderr, "lr-telemetry: --compare: %s\n", why.c_str());
      return 1;
    }
    // Laps are compared only when both come from the same track.
    if (other.track != lap.track) {
      fprintf(stderr, "lr-telemetry: --compare: %s is on %s, not on %s\n", o.other.demo.c_str(), other.track.c_str(),
              lap.track.c_str());
      return 1;
    }
  }
  std::string prefix = o.out.empty() ? default_prefix(lap) : o.out;
  std::string csv = telemetry_csv(lap);
  std::vector<uint8_t> png;
  // This file system is used here only to write the two output files.
  Vfs vfs;
  if (!telemetry_plot_png(lap, o.compare ? &other : nullptr, png)) {
    fprintf(stderr, "lr-telemetry: the plot could not be drawn\n");
    return 1;
  }
  // The CSV is written first; a failure on either file stops the program, so the CSV may already
  // be on disk when the PNG fails.
  for (const auto& [name, bytes, size] :
       {std::tuple{prefix + ".csv", static_cast<const void*>(csv.data()), csv.size()},
        std::tuple{prefix + ".png", static_cast<const void*>(png.data()), png.size()}})
    if (!vfs_write_replacing(vfs, name.c_str(), bytes, size)) {
      fprintf(stderr, "lr-telemetry: can't write %s\n", name.c_str());
      return 1;
    }
  // The lap time is shown as minutes and zero-padded seconds: 95.25 s prints as "1:35.250".
  printf("%s: %s, lap %d of %d: %d:%06.3f, %zu states, %zu gates -> %s.csv, %s.png\n", lap.track.c_str(),
         lap.rider.c_str(), lap.lap, lap.laps_done, int(lap.seconds / 60), lap.seconds - 60 * int(lap.seconds / 60),
         lap.rows.size(), lap.gates.size(), prefix.c_str(), prefix.c_str());
  if (o.compare) {
    // A positive value means this lap took longer than the one it is compared with.
    printf("against %s, lap %d: %+.3f s at the finish\n", other.rider.c_str(), other.lap, lap.seconds - other.seconds);
  }
  return 0;
}
