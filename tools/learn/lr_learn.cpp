// lr-learn: teaches the robots a track. It lays lines along the track's
// centre line (one from every starting gate), with speeds from its bends
// and slow over its jumps, then races robots on them again and again: in
// every stretch they try the lines a little slower and faster than they
// know, and each stretch keeps the speed at which the robots got through
// quickest without falling. The learned expert lines are proven in a race;
// amateurs and novices get them slowed down and prove them at their own
// pace. The files go to a store (the generator ships them with the tracks)
// and, when asked, into a game-data folder. The same game data and options
// give the same files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "gamedata/gd_codec.h"
#include "gamedata/gd_file.h"
#include "gamedata/track_defs.h"
#include "gamedata/track_loop.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/tic.h"
#include "robots/line_bootstrap.h"
#include "robots/riding_lines.h"
#include "sim_race.h"

namespace {

struct Options {
  std::string game;            // the game-data folder the tracks are read from
  std::string store;           // the store of learned lines (folder per track); "" none
  std::vector<std::string> tracks;  // folders; empty: every track of the game data
  bool check = false;          // only report whether the store fits the tracks
  bool only_stale = false;     // learn only tracks whose stored lines do not fit
  bool install = false;        // also write the lines into the game-data folder
  int races = 6;               // rounds of learning the expert lines' speeds
  int follow_races = 2;        // proving races of each skill's lines
  int riders = 10;
  int laps = 3;
  bool bootstrap_only = false; // the centre-line lines, no riding
  bool quiet = false;
};

void usage() {
  fprintf(stderr,
          "usage: lr-learn [options] GAMEDIR\n"
          "  --store DIR      the learned lines' store: DIR/<track>/key and lines_*.gz\n"
          "  --track FOLDER   learn this track only (repeatable; default every track)\n"
          "  --check          say whether the store fits the tracks; exit 1 when it does not\n"
          "  --stale          learn only the tracks whose stored lines do not fit\n"
          "  --install        also write the lines into GAMEDIR/<track>/\n"
          "  --races N        rounds of learning the expert lines' speeds, four lone rides each (default 6)\n"
          "  --follow N       proving races of each skill's lines (default 2)\n"
          "  --riders N       robots per proving race (default 10)\n"
          "  --laps N         laps per ride and race (default 3)\n"
          "  --bootstrap      only the lines along the centre line, no riding\n"
          "  --quiet          no progress lines\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](int& out, int lo, int hi) {
      if (i + 1 >= argc) return false;
      out = atoi(argv[++i]);
      return out >= lo && out <= hi;
    };
    if (a == "--store" && i + 1 < argc) {
      o.store = argv[++i];
    } else if (a == "--track" && i + 1 < argc) {
      o.tracks.push_back(argv[++i]);
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--stale") {
      o.only_stale = true;
    } else if (a == "--install") {
      o.install = true;
    } else if (a == "--races") {
      if (!number(o.races, 0, 1000)) return false;
    } else if (a == "--follow") {
      if (!number(o.follow_races, 0, 1000)) return false;
    } else if (a == "--riders") {
      if (!number(o.riders, 1, 40)) return false;
    } else if (a == "--laps") {
      if (!number(o.laps, 1, 100)) return false;
    } else if (a == "--bootstrap") {
      o.bootstrap_only = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (!a.empty() && a[0] != '-' && o.game.empty()) {
      o.game = a;
    } else {
      return false;
    }
  }
  return !o.game.empty();
}

bool write_text(const std::string& path, const std::string& text) {
  return gd_write_file(path, GdBytes(text.begin(), text.end()));
}

// gzip at level 9 with no time stamp, so the same text gives the same bytes.
bool write_gzip(const std::string& path, const std::string& text) {
  GdBytes packed;
  return gd_gzip(reinterpret_cast<const unsigned char*>(text.data()), text.size(), packed) &&
         gd_write_file(path, packed);
}

// The store's key of a track ("" when none).
std::string stored_key(const Options& o, const std::string& name) {
  GdBytes bytes;
  FILE* probe = o.store.empty() ? nullptr : fopen((o.store + "/" + name + "/key").c_str(), "rb");
  if (!probe) return "";
  fclose(probe);
  if (!gd_read_file(o.store + "/" + name + "/key", bytes)) return "";
  std::string key(bytes.begin(), bytes.end());
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  return key;
}

// The track's centre line: the generator's own for a track it makes, else a
// curve through the checkpoints.
std::vector<CentrePoint> centre_line(const std::string& folder, const GateSet& gates) {
  std::string name = folder.substr(folder.rfind('/') + 1);
  if (const GdTrack* t = gd_track_find(name.c_str())) {
    GdLoop loop;
    if (gd_loop_build(loop, t->controls, t->control_count)) {
      std::vector<CentrePoint> out;
      for (const GdPoint& p : loop.points) out.push_back({p.x, p.z});
      return out;
    }
  }
  return lines_centre_from_gates(gates);
}

// A line with its speeds (and so its times) scaled.
RidingLine scaled(const RidingLine& base, double scale) {
  RidingLine l;
  l.points = base.points;
  for (LinePoint& p : l.points) p.speed = float(p.speed * scale);
  l.time1 = int(std::lround(base.time1 / scale));
  l.time2 = int(std::lround(base.time2 / scale));
  return l;
}

// What the robots learn of a track: how fast each line can be ridden. Every
// table keeps the lines laid along the centre line (one per starting gate
// for the lines from the grid) and a speed scale that the rides move up
// where a robot got through quicker and down where it fell.
struct SpeedLessons {
  LineTable base;                    // the centre-line lines at the bootstrap's speeds
  std::vector<double> scale;         // per table
  std::vector<double> top_scale;     // per table: the scale at which its fastest point reaches top speed
};

constexpr double TOP_SPEED = 75;     // ft/s that no line asks for more than (about 51 mph)

const double tries[] = {0.9, 1.0, 1.12, 1.25};  // the scales tried around a table's own
const int tried = 4;

// The table the robots ride: every base line at its table's scale.
LineTable lesson_table(const SpeedLessons& s) {
  LineTable t;
  lines_table_reset(t, s.base.layout);
  for (size_t k = 0; k < t.tables.size(); ++k) {
    size_t slot = 0;
    for (const RidingLine& b : s.base.tables[k])
      if (!b.points.empty() && slot < size_t(LINE_PRUNE_TO)) t.tables[k][slot++] = scaled(b, s.scale[k]);
  }
  return t;
}

// How a table's lines fared at each tried scale.
struct Trial {
  int runs[tried] = {};
  int falls[tried] = {};
  double tics[tried] = {};
};

// After the lone rides: each table takes the quickest tried scale at which
// the robot never fell there; when it fell at every scale tried, the
// slowest. A table nobody rode through keeps its scale.
void learn_scales(SpeedLessons& s, const std::vector<Trial>& trials) {
  for (size_t k = 0; k < trials.size(); ++k) {
    const Trial& t = trials[k];
    double best = 0;
    int chosen = -1;
    bool fell = false;
    for (int i = 0; i < tried; ++i) {
      fell = fell || t.falls[i] > 0;
      if (t.runs[i] == 0 || t.falls[i] > 0) continue;
      double mean = t.tics[i] / t.runs[i];
      if (chosen < 0 || mean < best) best = mean, chosen = i;
    }
    if (chosen < 0 && fell) chosen = 0;
    if (chosen >= 0) s.scale[k] = std::min(s.scale[k] * tries[chosen], s.top_scale[k]);
  }
  // The tables of the other phase (robots ride every second one) follow
  // their neighbours, so that their lines stay usable.
  const LineLayout& L = s.base.layout;
  for (int64_t n = 0; n < int64_t(L.first_lap) + L.normal_lap; n += 2) {
    int k = lines_table_of(L, n), before = lines_table_of(L, n - 1), after = lines_table_of(L, n + 1);
    if (k < 0) continue;
    double sum = 0;
    int count = 0;
    for (int j : {before, after})
      if (j >= 0) sum += s.scale[size_t(j)], ++count;
    if (count > 0) s.scale[size_t(k)] = sum / count;
  }
}

// A table slowed down for a lower skill: speeds scaled, times stretched,
// statistics cleared.
void slow_down(LineTable& t, double scale) {
  for (LineSlots& slots : t.tables)
    for (RidingLine& l : slots)
      if (!l.points.empty()) l = scaled(l, scale);
}

struct Learner {
  Options options;
  SimRace race;
  std::string home;  // the learning's home folder (its line files)
};

// Reads a skill's table from the home folder, as the loader lays it out.
bool home_table(Learner& L, const std::string& folder, int skill, LineTable& t) {
  LineLayout layout;
  lines_layout(layout, L.race.loader.track.gates);
  t.layout = layout;
  return lines_read(t, L.race.vfs, ("@" + folder + "/" + lines_file_name(skill)).c_str());
}

bool write_home(Learner& L, const std::string& folder, int skill, const LineTable& t) {
  return lines_write(t, L.race.vfs, ("@" + folder + "/" + lines_file_name(skill)).c_str());
}

// One robot alone on the lines of the home folder's file, lap after lap,
// each lap at another of the tried scales (rotated by the ride's number so
// that every stretch is tried at every scale): per table the tics from the
// line's first gate to its last, and the falls on it.
bool lone_ride(Learner& L, const std::string& folder, int number, std::vector<Trial>& trials) {
  Robots& robots = *L.race.robots;
  robots.save = false;
  SimRaceRequest q;
  q.track = folder;
  q.riders = 1;
  q.laps = L.options.laps;
  q.skill = 2;
  q.seed = unsigned(number + 1);
  if (!sim_race_load(L.race, q)) return false;
  RaceSession& s = *L.race.session;
  const LineLayout& layout = robots.lines.layout;
  BikeSim& bike = *s.world.slots[0].bike;
  RobotPilot& pilot = robots.pilots[0];
  int64_t limit = s.world.start_tic + int64_t(L.options.laps) * 600 * TICS_PER_SECOND;
  int falls = bike.crash_index, gates = 0;
  auto lap_scale = [&]() { return (number + laps_completed(s.laps, 0)) % tried; };
  // The line being ridden ends at the next odd line gate.
  auto riding = [&]() {
    int64_t n = lines_gates_before(layout, laps_gate_counter(s.laps, 0));
    return n % 2 ? n : n + 1;
  };
  int scale_of[LINE_TABLES_MAX * 4] = {};  // the tried scale of each line gate's line
  while (!s.control.results_final && s.world.tic < limit) {
    int64_t n = riding();
    if (n < int64_t(sizeof scale_of / sizeof scale_of[0])) scale_of[n] = lap_scale();
    pilot.speed_scale = tries[lap_scale()];
    race_session_tic(s);
    if (bike.crash_index != falls) {
      falls = bike.crash_index;
      int k = lines_table_of(layout, n);
      if (k >= 0 && n < int64_t(sizeof scale_of / sizeof scale_of[0])) trials[size_t(k)].falls[scale_of[n]] += 1;
    }
    int now = laps_gate_counter(s.laps, 0);
    if (now == gates) continue;
    gates = now;
    // A line gate just passed ends the line from two line gates back.
    int64_t c = lines_gates_before(layout, now - 1);
    if (!lines_is_line_gate(layout, now - 1) || c % 2 == 0 || c >= int64_t(sizeof scale_of / sizeof scale_of[0])) continue;
    int64_t ta = robots_line_gate_tic(robots, 0, c - 2), tc = robots_line_gate_tic(robots, 0, c);
    int k = lines_table_of(layout, c);
    if (ta < 0 || tc < 0 || k < 0) continue;
    trials[size_t(k)].runs[scale_of[c]] += 1;
    trials[size_t(k)].tics[scale_of[c]] += double(tc - ta);
  }
  if (!L.options.quiet) {
    std::vector<double> laps;
    for (int n = 1; n <= laps_completed(s.laps, 0); ++n) laps.push_back(laps_lap_time(s.laps, 0, n));
    printf("%s ride %d:", folder.c_str(), number + 1);
    for (size_t i = 0; i < laps.size(); ++i) printf(" %.2f s (x%.2f)", laps[i], tries[(number + int(i)) % tried]);
    printf(", %d falls\n", bike.crash_index);
  }
  robots_leave(robots, L.race.vfs);
  return true;
}

// A race of the robots on the lines of the home folder's file, as in the
// game; the lines' statistics are written back when it ends.
bool proving_race(Learner& L, const std::string& folder, int skill, int number) {
  Robots& robots = *L.race.robots;
  robots.save = true;
  SimRaceRequest q;
  q.track = folder;
  q.riders = L.options.riders;
  q.laps = L.options.laps;
  q.skill = skill;
  q.seed = unsigned(1000 * skill + number + 1);
  if (!sim_race_load(L.race, q)) return false;
  RaceSession& s = *L.race.session;
  // The race ends with its results, or a minute and a half after the
  // winner: a robot still out by then tells nothing more.
  int64_t limit = s.world.start_tic + int64_t(L.options.laps) * 600 * TICS_PER_SECOND;
  while (!s.control.results_final && s.world.tic < limit) {
    race_session_tic(s);
    int64_t won = laps_leader_finish_tic(s.laps);
    if (won >= 0) limit = std::min(limit, won + 90 * TICS_PER_SECOND);
  }
  std::vector<double> laps;
  int falls = 0;
  for (int slot : sim_occupied(s.world)) {
    for (int n = 2; n <= laps_completed(s.laps, slot); ++n) laps.push_back(laps_lap_time(s.laps, slot, n));
    falls += s.world.slots[size_t(slot)].bike->crash_index;
  }
  std::sort(laps.begin(), laps.end());
  if (!L.options.quiet)
    printf("%s %s race %d: %.1f s, median lap %.2f s, best %.2f s, %d falls\n", folder.c_str(),
           lines_file_name(skill), number + 1, double(s.world.tic) * TIC_SECONDS,
           laps.empty() ? 0.0 : laps[laps.size() / 2], laps.empty() ? 0.0 : laps[0], falls);
  robots_leave(robots, L.race.vfs);  // writes the table to the home folder
  return true;
}

bool learn_track(Learner& L, const std::string& folder, const std::string& key) {
  const Options& o = L.options;
  // A first load lays the track out (no riders).
  SimRaceRequest first;
  first.track = folder;
  first.riders = 0;
  if (!sim_race_load(L.race, first)) return false;
  const CurrentTrack& track = L.race.loader.track;
  SpeedLessons lessons;
  lines_layout(lessons.base.layout, track.gates);
  lines_table_reset(lessons.base, lessons.base.layout);
  if (lessons.base.tables.empty()) {
    fprintf(stderr, "%s has no laps to learn\n", folder.c_str());
    return false;
  }
  int added = lines_bootstrap(lessons.base, track.gates, &track.terrain, centre_line(folder, track.gates),
                              BootstrapSpeeds{});
  lessons.scale.assign(lessons.base.tables.size(), 1.0);
  for (const LineSlots& slots : lessons.base.tables) {
    double fastest = 1;
    for (const RidingLine& l : slots)
      for (const LinePoint& q : l.points) fastest = std::max(fastest, double(std::fabs(q.speed)));
    lessons.top_scale.push_back(std::max(1.0, TOP_SPEED / fastest));
  }
  if (!o.quiet) printf("%s: %zu stretches, %d lines along the centre line\n", folder.c_str(), lessons.base.tables.size(), added);
  robots_leave(*L.race.robots, L.race.vfs);
  // Expert lines: the speeds learned ride by ride, then proven in races.
  int rounds = o.bootstrap_only ? 0 : o.races;
  for (int round = 0; round < rounds; ++round) {
    if (!write_home(L, folder, 2, lesson_table(lessons))) return false;
    std::vector<Trial> trials(lessons.base.tables.size());
    for (int ride = 0; ride < tried; ++ride)
      if (!lone_ride(L, folder, round * tried + ride, trials)) return false;
    learn_scales(lessons, trials);
    if (!o.quiet) {
      std::vector<double> sorted = lessons.scale;
      std::sort(sorted.begin(), sorted.end());
      printf("  speeds now %.2f to %.2f of the first, half of them above %.2f\n", sorted.front(), sorted.back(),
             sorted[sorted.size() / 2]);
    }
  }
  LineTable expert = lesson_table(lessons);
  // Amateurs and novices: the expert lines slowed; each skill's lines are
  // proven in races at its pace.
  const double pace[3] = {0.74, 0.87, 1.0};
  for (int skill = 2; skill >= 0; --skill) {
    LineTable t = expert;
    if (skill < 2) slow_down(t, pace[skill]);
    if (!write_home(L, folder, skill, t)) return false;
    for (int race = 0; race < (o.bootstrap_only ? 0 : o.follow_races); ++race)
      if (!proving_race(L, folder, skill, race)) return false;
  }
  // The files.
  std::string name = folder.substr(folder.rfind('/') + 1);
  for (int skill = 0; skill < 3; ++skill) {
    LineTable t;
    if (!home_table(L, folder, skill, t)) return false;
    std::string text = lines_text(t);
    if (!o.store.empty() && !write_gzip(o.store + "/" + name + "/" + lines_file_name(skill) + ".gz", text))
      return false;
    if (o.install && !write_text(o.game + "/" + folder + "/" + lines_file_name(skill), text)) return false;
  }
  if (!o.store.empty() && !write_text(o.store + "/" + name + "/key", key + "\n")) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Learner L;
  Options& o = L.options;
  if (!parse(argc, argv, o)) {
    usage();
    return 1;
  }
  message_set_sink([](void*, const char*) {}, nullptr);
  char home_template[] = "/tmp/lr-learn-XXXXXX";
  if (!mkdtemp(home_template)) {
    fprintf(stderr, "Can't make a working folder\n");
    return 1;
  }
  L.home = home_template;
  vfs_set_folders(L.race.vfs, L.home, o.game);
  int status = 0;
  if (!sim_race_open(L.race, true)) {
    status = 1;
  } else {
    std::vector<std::string> folders = o.tracks;
    if (folders.empty())
      for (const TrackInfo& t : L.race.tracks.tracks) folders.push_back(t.folder);
    for (const std::string& folder : folders) {
      std::string key = lines_key_vfs(L.race.vfs, folder);
      std::string name = folder.substr(folder.rfind('/') + 1);
      bool fits = !o.store.empty() && stored_key(o, name) == key;
      if (o.check) {
        printf("%s: %s\n", folder.c_str(), fits ? "learned lines fit" : "learned lines do not fit: learn it again");
        if (!fits) status = 1;
        continue;
      }
      if (o.only_stale && fits) {
        if (!o.quiet) printf("%s: learned lines fit\n", folder.c_str());
        continue;
      }
      if (!learn_track(L, folder, key)) status = 1;
    }
  }
  sim_race_close(L.race);
  std::string cmd = "rm -rf '" + L.home + "'";
  if (system(cmd.c_str()) != 0) status = status ? status : 0;
  return status;
}
