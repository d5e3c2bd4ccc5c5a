// lr-server's results history: every race whose results stood, kept in an
// SQLite database (the track and its digest, when it ran, and per rider his
// name, plate, bike, place, laps, total, best lap, penalty, falls and every
// lap time). A race goes in as one transaction, so a kill at any moment
// leaves every earlier race whole and no part of the one being written.
// The schema carries its version (PRAGMA user_version) and is brought up to
// date by the migrations, in order, when the file is opened for writing.
//
// The race thread writes through one connection; the web pages read through
// connections of their own opened read-only (the file is in WAL mode, so
// readers never hold the writer up). Every text from a rider goes in and
// out through bound parameters only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

enum {
  STORE_VERSION = 2,          // the schema this build writes
  STORE_NAME_MAX = 64,        // characters of a rider's name kept
  STORE_TRACK_MAX = 200,      // characters of a track folder kept
  STORE_LAPS_MAX = 2000,      // lap times kept per rider
};

// One rider of a stored race. Times are tics of 1/128 s (0 = none).
struct StoredRider {
  int slot = 0;
  int place = 0;               // 1 the winner; every rider of the results order has one
  std::string number, bike, name;
  bool robot = false;
  bool finished = false;       // the results file lists finished riders only
  int laps = 0;
  int64_t total = 0;           // from the gate drop to his finish, penalty included
  int best_lap = 0;            // which lap was his best (laps from 2 on count), 0 none
  int64_t best = 0;
  int64_t penalty = 0;         // time added for cutting the track
  int laps_removed = 0;        // laps the cutting penalty took away
  int falls = 0;
  std::vector<int64_t> lap_times;  // lap 1 first
};

struct StoredRace {
  int64_t id = 0;              // the database's (0 before it is stored)
  uint32_t server_race = 0;    // the server's race id at the time
  std::string track;           // track folder
  std::string digest;          // the track's digest, hexadecimal
  int64_t started = 0, ended = 0;  // Unix seconds of the gate drop and of the results
  int laps = 0;
  int64_t time_limit = 0;      // tics, 0 a race of laps
  bool final = true;           // false: the results as they stood at the finish wait
  std::vector<StoredRider> riders;  // in place order
  int rider_count = 0;         // of a race read back (store_recent_races reads the winner alone)
};

// A line of a rider's history.
struct StoredRiderRace {
  int64_t race = 0;
  std::string track;
  int64_t ended = 0;
  int place = 0, riders = 0, laps = 0;
  bool finished = false;
  int64_t total = 0, best = 0;
  std::string number, bike;
};

// A line of a track's best-lap leaderboard: a rider's best lap there.
struct StoredBestLap {
  std::string track, name, number, bike;
  int64_t best = 0;
  int64_t race = 0;
  int64_t ended = 0;
};

struct Store {
  sqlite3* db = nullptr;
  std::string path;
};

// Opens (creating when missing) a database for writing and migrates it to
// STORE_VERSION. False with a message when it cannot be opened or was
// written by a newer build (it is left untouched then).
bool store_open(Store& store, const std::string& path, std::string* error);
// Opens an existing database read-only (the pages). False when missing.
bool store_open_read(Store& store, const std::string& path, std::string* error);
void store_close(Store& store);
// The schema's version in the file (0 a new file).
int store_version(Store& store);
// Runs the migrations from the file's version up to `version` (tests make
// older files with it). False with a message on failure; nothing of a
// failed step stays.
bool store_migrate(Store& store, int version, std::string* error);

// One race, all of it or nothing. Its database id goes into race.id.
bool store_save_race(Store& store, StoredRace& race, std::string* error);

// The newest races first, at most `limit`, riders left out but the winner.
std::vector<StoredRace> store_recent_races(Store& store, int limit);
// A race with every rider and lap time; false when there is none of that id.
bool store_race(Store& store, int64_t id, StoredRace& out);
// A rider's races, newest first, at most `limit`.
std::vector<StoredRiderRace> store_rider_races(Store& store, const std::string& name, int limit);
// A rider's best lap per track.
std::vector<StoredBestLap> store_rider_best_laps(Store& store, const std::string& name);
// Per track (in name order) the best lap of each rider, fastest first, at
// most `per_track` riders a track; `track` "" for every track.
std::vector<StoredBestLap> store_leaderboard(Store& store, const std::string& track, int per_track);
