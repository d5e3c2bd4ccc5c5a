// Points series: a championship against a fixed field of robots, read from
// a ".series" text file. Events are grouped into race days of one or more
// motos; moto points decide the race day placing and the placing earns
// series points. Each event's finishing positions are kept in a standings
// file beside the series ("@" + the file's index name + "_standings"), the
// standings are recomputed from them, and the next event's gates are handed
// out in reverse order of the last result.
//
// Series riders are indexed 0..n: the n robots in series order, then the
// player at index n. A position is 0-based; n means "not placed".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RaceSession;
struct TrackList;
struct TrackLoadRequest;
struct Vfs;

enum {
  SERIES_POINTS = 40,      // points tables: finishing positions and race day placings 1..40
  SERIES_ROBOTS_MAX = 39,  // robots with the player fill at most the 40 gate picks of a later event
  SERIES_EVENTS_MAX = 1000,
  SERIES_TEXT_MAX = 1023,  // characters of a name in the file
  SERIES_TABLE_DAYS = 8,   // race days per block of the standings table
  SERIES_LINEUP_SLOTS = 160,
};
// The longest time limit an event sets, in tics: the most a demo's header
// carries, so that a recorded event replays with its own limit (194 days).
constexpr int64_t SERIES_TIME_LIMIT_MAX = 2147483647;

struct SeriesEvent {
  std::string name;
  int track = 0;                        // index in the installed track list
  int minutes = 0, laps = 0;            // race length
  int moto_points[SERIES_POINTS] = {};  // for finishing positions 1..40
  int day_points[SERIES_POINTS] = {};   // for race day placings 1..40; a non-zero first value closes a race day
  std::vector<int> positions;           // per series rider: finishing position, n = not placed
  std::vector<int> day_placing;         // per series rider: race day placing (on a race day's last event)
};

struct Series {
  std::string file;            // file index name ("series/clay_cup.series")
  std::string name;            // shown in the list and as the event screen's title
  std::string standings_file;  // "@" + file + "_standings"
  int skill = 0;               // robot skill: 0 Novice, 1 Amateur, 2 Expert
  std::vector<int> robots;     // roster numbers, in series order (n = robots.size())
  std::vector<SeriesEvent> events;
  int events_run = 0;          // results stored so far, 0..events.size()
};

// Every valid series, the one the menus show and the one whose entered event
// waits for its results.
struct SeriesBook {
  std::vector<Series> list;  // in file index order
  int selected = -1;         // the series of the event screen, -1 none
  int pending = -1;          // entered, results not yet recorded; -1 none
  int pending_run = 0;       // its events run when it was entered
};

// Reads a series from the text of a ".series" file. False, with the reason
// in *why, for a token that does not read, a track that is not installed,
// robot counts outside 0..39 and event counts outside 1..1000. The
// standings are not read here.
bool series_parse(Series& out, const char* text, const TrackList& tracks, std::string* why);
// The index of an installed track named by its short name (the folder's last
// part, or the whole folder), -1 when none.
int series_track_index(const TrackList& tracks, const std::string& name);

// Takes the finishing positions from the text of a standings file: numbers
// n + 1 to an event, written as position + 1. Reading stops at the first
// event that cannot be completed, or at a number outside 1..n + 1 (which
// *why then names); the complete events (at most the series' count) become
// the events run, and the standings are recomputed.
void series_read_standings(Series& s, const char* text, std::string* why);
// One line per event run, "%d " per series rider, "\n" after each.
std::string series_standings_text(const Series& s);
// Writes the standings file into the home folder; false when it can't be made.
bool series_write_standings(const Series& s, Vfs& vfs);

// Reads every file index name ending ".series" with its standings file;
// series that do not read are left out with a log line saying why. At
// verbosity 1 or more logs "series %s (%s)\n" and each event's line.
void series_list_load(SeriesBook& book, Vfs& vfs, const TrackList& tracks, int verbosity);

// Race day placings of every race day closed by the events run.
void series_compute_standings(Series& s);
// The line-up of the next event (160 slot codes); false when every event has
// been run. The first event puts robot k in slot k (1000 + number) and the
// player (1) in slot n; later events hand out the gate picks in reverse
// order of the previous result.
bool series_next_lineup(const Series& s, int lineup[SERIES_LINEUP_SLOTS]);
// The track load of the next event: its track's folder, the line-up above,
// the record mode, trunc(minutes x 60 / tic) tics, the laps and the series'
// skill. False when every event has been run. The time limit is worked out
// in 64 bits and held within 0..SERIES_TIME_LIMIT_MAX tics.
bool series_event_request(const Series& s, const TrackList& tracks, int record_mode,
                          int lineup[SERIES_LINEUP_SLOTS], TrackLoadRequest& request);

// Entering an event: the series waits for its results.
void series_enter(SeriesBook& book, int index);
// "Reset Points": no event counts as run (the file is rewritten with the next result).
void series_reset_points(Series& s);

// One rider of a race as the series sees it, in race order.
struct SeriesFinisher {
  bool player = false;  // this machine's rider
  bool counts = true;   // the player is placed (final results, or finished without a cutting penalty)
  std::string number;   // the rider's plate number text
};
// The race's riders in order: the results order when the results are final,
// else the running order.
std::vector<SeriesFinisher> series_finishers(const RaceSession& race);
// Records the pending series' event from the race order when it is still
// the event that was entered, recomputes the standings and writes the file
// (vfs may be null: no file). The pending series is cleared in every case.
// True when an event was recorded.
bool series_record(SeriesBook& book, const std::vector<SeriesFinisher>& order, Vfs* vfs);

// Race days of the series: one per event whose first race day value is
// non-zero, and one more for events after the last of those.
int series_race_days(const Series& s);
// The series rider's total: race day points of every race day whose last
// event has been run. Summed in 64 bits: at most 1000 events of 32-bit
// points each cannot overflow it.
int64_t series_total(const Series& s, int rider);

// The standings table: rows sorted by total (higher first), ties by the
// placing of the latest counted race day; per race day the cell text, blank
// while not run.
struct SeriesTableRow {
  int rider = 0;           // series rider index
  bool player = false;     // drawn in grey
  std::string number;      // robot number, or the player's number text
  int64_t total = 0;
  std::vector<std::string> days;  // one per race day
};
struct SeriesTable {
  std::vector<std::string> header;  // "No.", "Total", "Rd 1", ...
  std::vector<SeriesTableRow> rows;
};
SeriesTable series_table(const Series& s, const std::string& player_number);
// "Next Event: %.900s" while events remain, else "%.900s Final Standings".
std::string series_next_event_line(const Series& s);
