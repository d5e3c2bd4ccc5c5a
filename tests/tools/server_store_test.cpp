// The results history on its own: the schema's migrations, a race kept
// whole or not at all, hostile names kept as they came, and the pages'
// queries (a rider's races, best laps per track).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "server_store.h"
#include "test_util.h"

namespace {

// Builds a finished rider whose laps count is the list size and whose total is its sum (for
// example {1200, 1000, 1100} gives 3 laps and 3300); best is taken as given rather than derived,
// and best_lap is 2 whenever best is nonzero.
StoredRider rider(int slot, const std::string& name, const std::string& number, int64_t best,
                  std::vector<int64_t> laps = {}) {
  StoredRider r;
  r.slot = slot;
  r.name = name;
  r.number = number;
  r.bike = "cr125";
  r.finished = true;
  r.laps = int(laps.size());
  for (int64_t t : laps) r.total += t;
  r.best = best;
  r.best_lap = best ? 2 : 0;
  r.lap_times = std::move(laps);
  return r;
}

// Places are numbered 1, 2, … in vector order, whatever the slots are, so the order given is the
// finishing order.
StoredRace race(const std::string& track, std::vector<StoredRider> riders) {
  StoredRace r;
  r.server_race = 1;
  r.track = track;
  r.digest = "00ff";
  r.started = 1000;
  r.ended = 1200;
  r.laps = 3;
  for (size_t i = 0; i < riders.size(); ++i) riders[i].place = int(i) + 1;
  r.riders = std::move(riders);
  return r;
}

// Counts rows with raw SQL, going around the store's API; the result is -1 when the step yields no
// row, and only literal table names are passed in.
int64_t count(Store& s, const char* table) {
  sqlite3_stmt* q = nullptr;
  std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
  sqlite3_prepare_v2(s.db, sql.c_str(), -1, &q, nullptr);
  int64_t n = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
  sqlite3_finalize(q);
  return n;
}

// A file as the first schema left it, with one race of one rider.
bool open_with_version_1(Store& s, const std::string& path) {
  // Opens the file with sqlite directly into s.db and migrates only to schema 1; the INSERTs fill
  // columns by position, so they must match that schema's column order.
  if (sqlite3_open(path.c_str(), &s.db) != SQLITE_OK) return false;
  std::string error;
  if (!store_migrate(s, 1, &error) || store_version(s) != 1) return false;
  bool ok = sqlite3_exec(s.db,
                         "INSERT INTO races VALUES (1, 4, 'tracks/old', 'ab', 10, 20, 2, 0, 1);"
                         "INSERT INTO entries VALUES (1, 0, 1, '3', 'cr125', 'Old', 0, 1, 2, 1700, 2, 800, 0, 0, 1);"
                         "INSERT INTO laps VALUES (1, 0, 1, 900), (1, 0, 2, 800);",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  // Closes the handle so that store_open later finds the file exactly as schema 1 left it.
  store_close(s);
  return ok;
}

TEST(ServerStore, MigrationsBringOlderFilesUpAndNewerOrForeignFilesAreRefusedUntouched) {
  TempDir dir;
  std::string error;
  // A file of the first schema with a race in it comes up to date with its race.
  {
    Store s;
    // Made before the loop, so the "old" case's make function has nothing left to do; "new" starts
    // with no file at all.
    ASSERT_TRUE(open_with_version_1(s, dir / "old.db"));
  }
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    bool opens;
    const char* message;
  };
  // Each case gives the file name, how to prepare the file, whether opening should succeed, and
  // text the error must contain when it fails.
  const Case cases[] = {
      {"new", [](const std::string&) {}, true, ""},
      {"old", [](const std::string&) {}, true, ""},
      {"newer",
       [](const std::string& path) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         // Sets SQLite's user_version to 99, which the store must report as a schema from a newer
         // server.
         sqlite3_exec(db, "CREATE TABLE x(a); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       false, "newer lr-server (schema 99"},
      {"foreign", [](const std::string& path) { write_file(path, std::string(4096, 'x')); }, false, "not a database"},
  };
  for (const Case& c : cases) {
    std::string path = dir / (std::string(c.name) + ".db");
    c.make(path);
    // The bytes are taken before opening, so the test can show that a refused file was left
    // untouched.
    std::string before = read_file(path);
    Store s;
    error.clear();
    EXPECT_EQ(store_open(s, path, &error), c.opens) << c.name << ": " << error;
    if (c.opens) {
      EXPECT_EQ(store_version(s), STORE_VERSION) << c.name;
      // Opening again runs nothing twice.
      store_close(s);
      EXPECT_TRUE(store_open(s, path, &error)) << c.name << ": " << error;
      EXPECT_EQ(store_version(s), STORE_VERSION);
    } else {
      EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
      EXPECT_EQ(read_file(path), before) << c.name << " was changed";
    }
    // Only "old" holds data: its race, written under schema 1, must come through the migration
    // with both lap times.
    if (std::string(c.name) == "old") {
      StoredRace back;
      ASSERT_TRUE(store_race(s, 1, back));
      EXPECT_EQ(back.track, "tracks/old");
      ASSERT_EQ(back.riders.size(), 1u);
      EXPECT_EQ(back.riders[0].lap_times, (std::vector<int64_t>{900, 800}));
    }
    store_close(s);
  }
}

TEST(ServerStore, ARaceIsKeptWholeOrNotAtAllAndHostileNamesComeBackAsTheyWent) {
  TempDir dir;
  Store s;
  std::string error;
  ASSERT_TRUE(store_open(s, dir / "h.db", &error)) << error;
  // HTML, SQL quoting, backslashes and non-ASCII text must all come back byte for byte.
  const std::string names[] = {"<script>alert(1)</script>", "Robert'); DROP TABLE races;--", "\"quoted\" \\ name",
                               "Ünïcødé ライダー"};
  // Slots are given out of order (3, 0, 9, 4), and places follow list order; the third rider has
  // no laps and a best of 0.
  StoredRace a = race("tracks/claypit", {rider(3, names[0], "7", 1000, {1200, 1000, 1100}),
                                         rider(0, names[1], "12", 1050, {1250, 1050, 1060}),
                                         rider(9, names[2], "1", 0, {}), rider(4, names[3], "99", 990, {1300, 990})});
  a.riders[2].finished = false;
  a.riders[0].falls = 2;
  a.riders[1].penalty = 256;
  ASSERT_TRUE(store_save_race(s, a, &error)) << error;
  EXPECT_EQ(a.id, 1);
  StoredRace back;
  ASSERT_TRUE(store_race(s, a.id, back));
  ASSERT_EQ(back.riders.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.riders[i].name, names[i]);
    EXPECT_EQ(back.riders[i].place, int(i) + 1);
    EXPECT_EQ(back.riders[i].lap_times, a.riders[i].lap_times);
    EXPECT_EQ(back.riders[i].total, a.riders[i].total);
  }
  EXPECT_FALSE(back.riders[2].finished);
  EXPECT_EQ(back.riders[0].falls, 2);
  EXPECT_EQ(back.riders[1].penalty, 256);

  // A race that fails half way (two riders in one slot) leaves no trace,
  // and the next one is kept.
  StoredRace torn = race("tracks/claypit", {rider(1, "Ann", "5", 900, {1000, 900}), rider(1, "Bob", "6", 950, {1000, 950})});
  // The failed save leaves torn.id at 0, and the counts stay at the first race alone: 4 entries
  // and 3 + 3 + 0 + 2 = 8 laps.
  EXPECT_FALSE(store_save_race(s, torn, &error));
  EXPECT_EQ(torn.id, 0);
  EXPECT_EQ(count(s, "races"), 1);
  EXPECT_EQ(count(s, "entries"), 4);
  EXPECT_EQ(count(s, "laps"), 8);
  StoredRace b = race("tracks/sandhill", {rider(1, "Ann", "5", 2000, {2100, 2000})});
  ASSERT_TRUE(store_save_race(s, b, &error)) << error;
  EXPECT_EQ(count(s, "races"), 2);
  // Newest race first; the older race reports rider_count 4 but lists only its place-1 rider.
  std::vector<StoredRace> recent = store_recent_races(s, 10);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].track, "tracks/sandhill");
  EXPECT_EQ(recent[1].rider_count, 4);
  ASSERT_EQ(recent[1].riders.size(), 1u);
  EXPECT_EQ(recent[1].riders[0].name, names[0]);
  store_close(s);
}

TEST(ServerStore, RiderPagesAndTheLeaderboardTakeEachRidersBestLapPerTrack) {
  TempDir dir;
  Store s;
  std::string error;
  ASSERT_TRUE(store_open(s, dir / "b.db", &error)) << error;
  // On claypit, Ann's best laps are 1000 and 1010, Bob's 1200 and 990, Dee's 1400 and Cy's 0; on
  // sandhill, Ann's is 3000.
  std::vector<StoredRace> races = {
      race("tracks/claypit", {rider(0, "Ann", "5", 1000, {1100, 1000}), rider(1, "Bob", "6", 1200, {1300, 1200}),
                              rider(2, "Cy", "8", 0, {1500})}),
      race("tracks/claypit", {rider(0, "Bob", "6", 990, {1100, 990}), rider(1, "Ann", "5", 1010, {1100, 1010}),
                              rider(2, "Dee", "2", 1400, {1500, 1400})}),
      race("tracks/sandhill", {rider(0, "Ann", "5", 3000, {3100, 3000})}),
  };
  for (StoredRace& r : races) ASSERT_TRUE(store_save_race(s, r, &error)) << error;

  // An empty track takes every track, with at most 2 riders per track: Bob 990 and Ann 1000 on
  // claypit (Dee is cut off), then Ann on sandhill, giving 3 rows.
  std::vector<StoredBestLap> board = store_leaderboard(s, "", 2);
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].track, "tracks/claypit");
  EXPECT_EQ(board[0].name, "Bob");
  EXPECT_EQ(board[0].best, 990);
  // The row points to the race in which the best lap was set, which is the second race here.
  EXPECT_EQ(board[0].race, races[1].id);
  EXPECT_EQ(board[1].name, "Ann");
  EXPECT_EQ(board[1].best, 1000) << "her better lap of two races";
  EXPECT_EQ(board[2].track, "tracks/sandhill");
  // With room for 10, claypit lists Bob, Ann and Dee.
  EXPECT_EQ(store_leaderboard(s, "tracks/claypit", 10).size(), 3u) << "Cy has no best lap";

  // Newest first: sandhill, then the second claypit race, where Ann was 2nd of 3.
  std::vector<StoredRiderRace> ann = store_rider_races(s, "Ann", 10);
  ASSERT_EQ(ann.size(), 3u);
  EXPECT_EQ(ann[0].track, "tracks/sandhill");
  EXPECT_EQ(ann[1].place, 2);
  EXPECT_EQ(ann[1].riders, 3);
  // One best per track: claypit's 1000 comes first, then sandhill's.
  std::vector<StoredBestLap> best = store_rider_best_laps(s, "Ann");
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].best, 1000);
  EXPECT_TRUE(store_rider_races(s, "Nobody", 10).empty());
  store_close(s);
}

}  // namespace
