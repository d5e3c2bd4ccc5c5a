// lr-learn: teaches the robots a track. It lays lines along the track's
// centre line (one from every starting gate), at speeds its bends, jumps and
// bumps allow, and rides a robot round them lap after lap: wherever it
// falls, the lines ask for less speed over the stretch that led there,
// until it rides the laps without falling. Races of robots on those lines
// then teach the same where riders meet. The expert lines are the result;
// amateurs and novices get them slowed down, and every skill's lines are
// proven in a race of their own, which leaves each line's statistics in its
// file. The files go to a store (the generator ships them with the tracks)
// and, when asked, into a game-data folder. The same game data and options
// give the same files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
  int rides = 16;              // lone rides at most while the robot still falls
  int races = 3;               // races at most while the robots still fall
  int follow_races = 1;        // proving races of each skill's lines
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
          "  --rides N        lone rides at most while the robot still falls (default 16)\n"
          "  --races N        races at most while the robots still fall (default 3)\n"
          "  --follow N       proving races of each skill's lines (default 1)\n"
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
    } else if (a == "--rides") {
      if (!number(o.rides, 0, 1000)) return false;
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

// The lines' first speeds: brisk enough that the robots ride the jumps and
// bends as riders do; the falls then bring them down where they must. On a
// generated track, whose width is known, the lines lie in three lanes.
BootstrapSpeeds first_speeds(const std::string& folder) {
  BootstrapSpeeds s;
  s.top = 75;           // ft/s (about 51 mph)
  s.lateral = 24;       // ft/s^2, three quarters of a g
  s.braking = 14;
  s.accelerating = 10;
  s.rough = 24;
  const GdTrack* t = gd_track_find(folder.substr(folder.rfind('/') + 1).c_str());
  double side = t ? t->width / 2 - 6 : 0;  // 5 ft either side on 22 ft, clear of the edges
  if (side >= 3) s.lanes = {-side, 0, side};
  return s;
}

constexpr double FALL_SLOWER = 0.85;   // a fall takes this share of the speed asked before it
constexpr double SLOWEST = 10;         // ft/s below which a fall takes nothing more
constexpr double FALL_AHEAD = 15;      // ft past the fall that are slowed too
constexpr double FALL_BEHIND_MIN = 80; // ft before the fall slowed at least
constexpr double FALL_BEHIND_S = 2;    // seconds before the fall (at the speed asked there) slowed

// What the robots learn of a track: where along its centre line they must
// not ask for more speed.
struct Lessons {
  std::vector<CentrePoint> centre;  // the track's centre line
  const Terrain* terrain = nullptr; // its ground (the jumps and bumps)
  BootstrapSpeeds speeds;           // the first speeds, with the caps learned
  LineLayout layout;
};

// A fall at (x, z): the stretch that led to it asks for less speed.
void learn_fall(Lessons& L, double x, double z) {
  std::vector<double> profile = lines_centre_profile(L.centre, L.terrain, L.speeds);
  int64_t at = lines_centre_nearest(L.centre, x, z);
  int64_t n = int64_t(profile.size());
  if (at < 0 || n == 0) return;
  if (L.speeds.cap.size() != size_t(n)) L.speeds.cap.assign(size_t(n), 1e9f);
  int64_t behind = int64_t(std::max(FALL_BEHIND_MIN, FALL_BEHIND_S * profile[size_t(at)]));
  for (int64_t k = -behind; k <= int64_t(FALL_AHEAD); ++k) {
    size_t i = size_t(((at + k) % n + n) % n);
    double slower = std::max(SLOWEST, FALL_SLOWER * profile[i]);
    L.speeds.cap[i] = float(std::min(double(L.speeds.cap[i]), slower));
  }
}

// The lines of the lessons for the track, at a skill's share of the speeds.
LineTable lesson_table(const Lessons& L, const CurrentTrack& track, double pace) {
  LineTable t;
  lines_table_reset(t, L.layout);
  lines_bootstrap(t, track.gates, &track.terrain, L.centre, L.speeds);
  if (pace != 1)
    for (LineSlots& slots : t.tables)
      for (RidingLine& l : slots)
        if (!l.points.empty()) l = scaled(l, pace);
  return t;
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
  lines_set_ground(t, &L.race.loader.track.terrain);
  return lines_read(t, L.race.vfs, ("@" + folder + "/" + lines_file_name(skill)).c_str());
}

bool write_home(Learner& L, const std::string& folder, int skill, const LineTable& t) {
  return lines_write(t, L.race.vfs, ("@" + folder + "/" + lines_file_name(skill)).c_str());
}

// What a ride or race showed: the places the robots fell, and the laps.
struct Outcome {
  std::vector<std::array<double, 2>> falls;  // x, z of the frame as each fall began
  int slow_falls = 0;                        // falls below 5 ft/s
  std::vector<double> laps;                  // every lap after the first, s
  int riders = 0, finished = 0;
  double seconds = 0;                        // of the race from the gate's drop
};

// A race of robots on the lines of the home folder's file for a skill, as
// in the game. It ends with its results, or a minute and a half after the
// winner (a robot still out by then tells nothing more); with save the
// lines' statistics are written back to the file.
bool ride(Learner& L, const std::string& folder, int skill, int riders, unsigned seed, bool save, Outcome& out) {
  Robots& robots = *L.race.robots;
  robots.save = save;
  SimRaceRequest q;
  q.track = folder;
  q.riders = riders;
  q.laps = L.options.laps;
  q.skill = skill;
  q.seed = seed;
  if (!sim_race_load(L.race, q)) return false;
  RaceSession& s = *L.race.session;
  std::vector<int> slots = sim_occupied(s.world);
  std::vector<int> crashes(slots.size(), 0);
  int64_t limit = s.world.start_tic + int64_t(L.options.laps) * 600 * TICS_PER_SECOND;
  while (!s.control.results_final && s.world.tic < limit) {
    race_session_tic(s);
    for (size_t k = 0; k < slots.size(); ++k) {
      const BikeSim& b = *s.world.slots[size_t(slots[k])].bike;
      if (b.crash_index == crashes[k]) continue;
      crashes[k] = b.crash_index;
      const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
      out.falls.push_back({p[0], p[2]});
      if (bike_sim_speed(b) < 5) out.slow_falls += 1;
    }
    int64_t won = laps_leader_finish_tic(s.laps);
    if (won >= 0) limit = std::min(limit, won + 90 * TICS_PER_SECOND);
  }
  out.riders = int(slots.size());
  for (int slot : slots) {
    for (int n = 2; n <= laps_completed(s.laps, slot); ++n) out.laps.push_back(laps_lap_time(s.laps, slot, n));
    out.finished += s.laps.riders[slot].finished ? 1 : 0;
  }
  std::sort(out.laps.begin(), out.laps.end());
  out.seconds = double(s.world.tic - s.world.start_tic) * TIC_SECONDS;
  robots_leave(robots, L.race.vfs);
  return true;
}

void report(const Learner& L, const std::string& what, const Outcome& o) {
  if (L.options.quiet) return;
  printf("%s: %d of %d finished in %.1f s, median lap %.2f s, best %.2f s, %zu falls (%d slow)\n", what.c_str(),
         o.finished, o.riders, o.seconds, o.laps.empty() ? 0.0 : o.laps[o.laps.size() / 2],
         o.laps.empty() ? 0.0 : o.laps[0], o.falls.size(), o.slow_falls);
}

const double skill_pace[3] = {0.75, 0.87, 1.0};  // novice, amateur, expert

bool learn_track(Learner& L, const std::string& folder, const std::string& key) {
  const Options& o = L.options;
  // A first load lays the track out (no riders).
  SimRaceRequest first;
  first.track = folder;
  first.riders = 0;
  if (!sim_race_load(L.race, first)) return false;
  robots_leave(*L.race.robots, L.race.vfs);
  const CurrentTrack& track = L.race.loader.track;
  Lessons lessons;
  lines_layout(lessons.layout, track.gates);
  lessons.centre = centre_line(folder, track.gates);
  lessons.terrain = &track.terrain;
  lessons.speeds = first_speeds(folder);
  if (lines_table_count(lessons.layout) == 0 || lines_centre_profile(lessons.centre, lessons.terrain, lessons.speeds).empty()) {
    fprintf(stderr, "%s has no laps to learn\n", folder.c_str());
    return false;
  }
  if (!o.quiet) printf("%s: %d stretches\n", folder.c_str(), lines_table_count(lessons.layout));
  // A robot alone, until it rides two rides in a row without a fall; then
  // races, until one has at most a fall for every ten riders.
  int clean = 0;
  for (int n = 0; n < (o.bootstrap_only ? 0 : o.rides) && clean < 2; ++n) {
    if (!write_home(L, folder, 2, lesson_table(lessons, track, 1))) return false;
    Outcome out;
    if (!ride(L, folder, 2, 1, unsigned(n + 1), false, out)) return false;
    report(L, folder + " ride " + std::to_string(n + 1), out);
    for (const auto& f : out.falls) learn_fall(lessons, f[0], f[1]);
    clean = out.falls.empty() ? clean + 1 : 0;
  }
  for (int n = 0; n < (o.bootstrap_only ? 0 : o.races); ++n) {
    if (!write_home(L, folder, 2, lesson_table(lessons, track, 1))) return false;
    Outcome out;
    if (!ride(L, folder, 2, o.riders, unsigned(100 + n), false, out)) return false;
    report(L, folder + " race " + std::to_string(n + 1), out);
    if (int(out.falls.size()) * 10 <= o.riders) break;
    for (const auto& f : out.falls) learn_fall(lessons, f[0], f[1]);
  }
  // Each skill's lines, proven in races that leave their statistics.
  for (int skill = 2; skill >= 0; --skill) {
    if (!write_home(L, folder, skill, lesson_table(lessons, track, skill_pace[skill]))) return false;
    for (int n = 0; n < (o.bootstrap_only ? 0 : o.follow_races); ++n) {
      Outcome out;
      if (!ride(L, folder, skill, o.riders, unsigned(1000 * skill + n + 1), true, out)) return false;
      report(L, folder + " " + lines_file_name(skill) + " race " + std::to_string(n + 1), out);
    }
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
  std::error_code ignored;
  std::filesystem::remove_all(L.home, ignored);
  return status;
}
