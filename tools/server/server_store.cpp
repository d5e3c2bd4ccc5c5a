#include "server_store.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// One step of the schema: what brings a file of version - 1 to version.
struct Migration {
  int version;
  const char* sql;
};

// Steps must stay in ascending version order, because store_migrate stops at the first step above
// its target; an edit to an applied step never reaches files that already passed it.
const Migration migrations[] = {
    {1,
     "CREATE TABLE races ("
     "  id INTEGER PRIMARY KEY,"
     "  server_race INTEGER NOT NULL,"
     "  track TEXT NOT NULL,"
     "  digest TEXT NOT NULL,"
     "  started INTEGER NOT NULL,"
     "  ended INTEGER NOT NULL,"
     "  laps INTEGER NOT NULL,"
     "  time_limit INTEGER NOT NULL,"
     "  final INTEGER NOT NULL);"
     "CREATE TABLE entries ("
     "  race INTEGER NOT NULL REFERENCES races(id),"
     "  slot INTEGER NOT NULL,"
     "  place INTEGER NOT NULL,"
     "  number TEXT NOT NULL,"
     "  bike TEXT NOT NULL,"
     "  name TEXT NOT NULL,"
     "  robot INTEGER NOT NULL,"
     "  finished INTEGER NOT NULL,"
     "  laps INTEGER NOT NULL,"
     "  total INTEGER NOT NULL,"
     "  best_lap INTEGER NOT NULL,"
     "  best INTEGER NOT NULL,"
     "  penalty INTEGER NOT NULL,"
     "  laps_removed INTEGER NOT NULL,"
     "  falls INTEGER NOT NULL,"
     "  PRIMARY KEY (race, slot));"
     "CREATE TABLE laps ("
     "  race INTEGER NOT NULL,"
     "  slot INTEGER NOT NULL,"
     "  lap INTEGER NOT NULL,"
     "  time INTEGER NOT NULL,"
     "  PRIMARY KEY (race, slot, lap));"},
    // A rider's page and the leaderboard look riders up by name and races by track.
    {2,
     "CREATE INDEX entries_name ON entries(name);"
     "CREATE INDEX races_track ON races(track);"},
};

// error may be null when the caller ignores failures, as the ROLLBACKs do.
void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// sqlite3_exec runs every semicolon-separated statement in sql; SQLite allocates the message, so
// it is freed here, and sqlite3_errmsg stands in when no message came.
bool exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  set_error(error, message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  return false;
}

// A prepared statement, finalised when it goes.
struct Statement {
  // Stays null when db is null or preparing fails; operator bool then reads false and every caller
  // gives up before stepping.
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return s != nullptr; }
  void bind(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as cut(...) results may be
  // bound.
  void bind(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
  bool row() { return sqlite3_step(s) == SQLITE_ROW; }
  // For inserts: any error or busy result reads as failure.
  bool done() { return sqlite3_step(s) == SQLITE_DONE; }
  // Resets the statement and clears its bindings so one prepared statement serves every rider or
  // lap.
  void again() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
  int64_t integer(int i) { return sqlite3_column_int64(s, i); }
  std::string text(int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    // A NULL column gives a null pointer and so an empty string; the length comes from
    // column_bytes.
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
  }
};

// A text cut to at most n bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  size_t end = n;
  while (end > 0 && (uint8_t(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

bool open_with(Store& store, const std::string& path, int flags, std::string* error) {
  // Any handle already open is closed first, so reopening replaces it.
  store_close(store);
  if (sqlite3_open_v2(path.c_str(), &store.db, flags, nullptr) != SQLITE_OK) {
    set_error(error, "Can't open " + path + ": " + (store.db ? sqlite3_errmsg(store.db) : "out of memory"));
    // SQLite may hand back a handle even on failure; it is closed and the pointer nulled.
    sqlite3_close(store.db);
    store.db = nullptr;
    return false;
  }
  store.path = path;
  // A reader that meets a checkpoint waits a moment rather than fail.
  sqlite3_busy_timeout(store.db, 2000);
  return true;
}

}  // namespace

bool store_open(Store& store, const std::string& path, std::string* error) {
  // NOMUTEX: SQLite does not lock this connection, so it must not be used from two threads at
  // once.
  if (!open_with(store, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, error)) return false;
  int version = store_version(store);
  // A new file reads version 0 and passes.
  if (version > STORE_VERSION) {
    set_error(error, path + " was written by a newer lr-server (schema " + std::to_string(version) + ", this one knows " +
                         std::to_string(STORE_VERSION) + ")");
    store_close(store);
    return false;
  }
  // WAL: a reader never blocks the race thread's writes, and a committed
  // race survives a kill of the process.
  std::string why;
  if (!exec(store.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;", &why) ||
      !store_migrate(store, STORE_VERSION, &why)) {
    set_error(error, "Can't use " + path + ": " + why);
    store_close(store);
    return false;
  }
  return true;
}

bool store_open_read(Store& store, const std::string& path, std::string* error) {
  return open_with(store, path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, error);
}

void store_close(Store& store) {
  if (store.db) sqlite3_close(store.db);
  store.db = nullptr;
}

int store_version(Store& store) {
  Statement q(store.db, "PRAGMA user_version");
  return q && q.row() ? int(q.integer(0)) : 0;
}

bool store_migrate(Store& store, int version, std::string* error) {
  for (const Migration& m : migrations) {
    if (m.version > version) break;
    // Read again for each step, since each committed step raises it.
    if (m.version <= store_version(store)) continue;
    // The step and its version number go in together or not at all.
    std::string sql = std::string("BEGIN IMMEDIATE;") + m.sql + "PRAGMA user_version=" + std::to_string(m.version) + ";";
    // sqlite3_exec stops at the failing statement and leaves the transaction open; the ROLLBACK
    // undoes the partial step, and its own error is ignored.
    if (!exec(store.db, sql.c_str(), error) || !exec(store.db, "COMMIT", error)) {
      exec(store.db, "ROLLBACK", nullptr);
      return false;
    }
  }
  return true;
}

bool store_save_race(Store& store, StoredRace& race, std::string* error) {
  if (!store.db) {
    set_error(error, "no database");
    return false;
  }
  // IMMEDIATE takes the write lock up front, so a busy file fails here, after the busy timeout,
  // rather than halfway through the inserts.
  if (!exec(store.db, "BEGIN IMMEDIATE", error)) return false;
  bool ok = true;
  {
    // The statements live in this block so they are finalised before the COMMIT or ROLLBACK below.
    Statement r(store.db,
                "INSERT INTO races (server_race, track, digest, started, ended, laps, time_limit, final) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Statement e(store.db,
                "INSERT INTO entries (race, slot, place, number, bike, name, robot, finished, laps, total, best_lap, "
                "best, penalty, laps_removed, falls) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement l(store.db, "INSERT INTO laps (race, slot, lap, time) VALUES (?, ?, ?, ?)");
    // A failed prepare, for example on a file without these tables, inserts nothing.
    ok = r && e && l;
    if (ok) {
      r.bind(1, int64_t(race.server_race));
      r.bind(2, cut(race.track, STORE_TRACK_MAX));
      r.bind(3, cut(race.digest, 64));
      r.bind(4, race.started);
      r.bind(5, race.ended);
      r.bind(6, race.laps);
      r.bind(7, race.time_limit);
      r.bind(8, race.final ? 1 : 0);
      ok = r.done();
    }
    // The new races row's id becomes the key of its entries and laps.
    int64_t id = ok ? sqlite3_last_insert_rowid(store.db) : 0;
    for (const StoredRider& w : race.riders) {
      if (!ok) break;
      e.again();
      // Placeholders 1 to 3 take id, slot and place; 7 to 15 take the rest in the column list's
      // order.
      int64_t values[] = {id, w.slot, w.place};
      for (int i = 0; i < 3; ++i) e.bind(i + 1, values[i]);
      e.bind(4, cut(w.number, 8));
      e.bind(5, cut(w.bike, 32));
      e.bind(6, cut(w.name, STORE_NAME_MAX));
      int64_t rest[] = {w.robot, w.finished, w.laps, w.total, w.best_lap, w.best, w.penalty, w.laps_removed, w.falls};
      for (int i = 0; i < 9; ++i) e.bind(i + 7, rest[i]);
      ok = e.done();
      // At most STORE_LAPS_MAX lap times are kept, numbered from 1.
      size_t n = std::min<size_t>(w.lap_times.size(), STORE_LAPS_MAX);
      for (size_t k = 0; k < n && ok; ++k) {
        l.again();
        l.bind(1, id);
        l.bind(2, w.slot);
        l.bind(3, int64_t(k + 1));
        l.bind(4, w.lap_times[k]);
        ok = l.done();
      }
    }
    // race.id is set only on success and zeroed again if the COMMIT fails.
    if (ok) race.id = id;
    else set_error(error, sqlite3_errmsg(store.db));
  }
  if (ok && exec(store.db, "COMMIT", error)) return true;
  exec(store.db, "ROLLBACK", nullptr);
  race.id = 0;
  return false;
}

std::vector<StoredRace> store_recent_races(Store& store, int limit) {
  std::vector<StoredRace> out;
  // The LEFT JOIN on place 1 keeps races without a winner; the subquery counts all of a race's
  // entries; newest first.
  Statement q(store.db,
              "SELECT r.id, r.server_race, r.track, r.digest, r.started, r.ended, r.laps, r.time_limit, r.final, "
              "e.number, e.bike, e.name, e.total, e.best, (SELECT COUNT(*) FROM entries c WHERE c.race = r.id) "
              "FROM races r LEFT JOIN entries e ON e.race = r.id AND e.place = 1 ORDER BY r.id DESC LIMIT ?");
  if (!q) return out;
  q.bind(1, limit);
  while (q.row()) {
    StoredRace r;
    r.id = q.integer(0);
    r.server_race = uint32_t(q.integer(1));
    r.track = q.text(2);
    r.digest = q.text(3);
    r.started = q.integer(4);
    r.ended = q.integer(5);
    r.laps = int(q.integer(6));
    r.time_limit = q.integer(7);
    r.final = q.integer(8) != 0;
    StoredRider w;
    w.place = 1;
    w.number = q.text(9);
    w.bike = q.text(10);
    w.name = q.text(11);
    w.total = q.integer(12);
    w.best = q.integer(13);
    // A race with no place-1 entry yields NULL columns, so no winner is added while rider_count
    // still holds the count.
    if (!w.name.empty() || !w.number.empty()) r.riders.push_back(w);
    r.rider_count = int(q.integer(14));
    out.push_back(std::move(r));
  }
  return out;
}

bool store_race(Store& store, int64_t id, StoredRace& out) {
  Statement q(store.db,
              "SELECT id, server_race, track, digest, started, ended, laps, time_limit, final FROM races WHERE id = ?");
  if (!q) return false;
  q.bind(1, id);
  // No such race: false, with out untouched.
  if (!q.row()) return false;
  out = StoredRace();
  out.id = q.integer(0);
  out.server_race = uint32_t(q.integer(1));
  out.track = q.text(2);
  out.digest = q.text(3);
  out.started = q.integer(4);
  out.ended = q.integer(5);
  out.laps = int(q.integer(6));
  out.time_limit = q.integer(7);
  out.final = q.integer(8) != 0;
  Statement e(store.db,
              "SELECT slot, place, number, bike, name, robot, finished, laps, total, best_lap, best, penalty, "
              "laps_removed, falls FROM entries WHERE race = ? ORDER BY place");
  Statement l(store.db, "SELECT time FROM laps WHERE race = ? AND slot = ? ORDER BY lap");
  // Here out already holds the race's own fields though false is returned.
  if (!e || !l) return false;
  e.bind(1, id);
  while (e.row()) {
    StoredRider w;
    w.slot = int(e.integer(0));
    w.place = int(e.integer(1));
    w.number = e.text(2);
    w.bike = e.text(3);
    w.name = e.text(4);
    w.robot = e.integer(5) != 0;
    w.finished = e.integer(6) != 0;
    w.laps = int(e.integer(7));
    w.total = e.integer(8);
    w.best_lap = int(e.integer(9));
    w.best = e.integer(10);
    w.penalty = e.integer(11);
    w.laps_removed = int(e.integer(12));
    w.falls = int(e.integer(13));
    // Bindings are cleared, so id and slot are bound again for each rider.
    l.again();
    l.bind(1, id);
    l.bind(2, w.slot);
    while (l.row()) w.lap_times.push_back(l.integer(0));
    out.riders.push_back(std::move(w));
  }
  out.rider_count = int(out.riders.size());
  return true;
}

std::vector<StoredRiderRace> store_rider_races(Store& store, const std::string& name, int limit) {
  std::vector<StoredRiderRace> out;
  Statement q(store.db,
              "SELECT r.id, r.track, r.ended, e.place, (SELECT COUNT(*) FROM entries c WHERE c.race = r.id), e.laps, "
              "e.finished, e.total, e.best, e.number, e.bike FROM entries e JOIN races r ON r.id = e.race "
              "WHERE e.name = ? ORDER BY r.id DESC LIMIT ?");
  if (!q) return out;
  // Cut as on saving, so a long name matches its stored, shortened form.
  q.bind(1, cut(name, STORE_NAME_MAX));
  q.bind(2, limit);
  while (q.row()) {
    StoredRiderRace r;
    r.race = q.integer(0);
    r.track = q.text(1);
    r.ended = q.integer(2);
    r.place = int(q.integer(3));
    r.riders = int(q.integer(4));
    r.laps = int(q.integer(5));
    r.finished = q.integer(6) != 0;
    r.total = q.integer(7);
    r.best = q.integer(8);
    r.number = q.text(9);
    r.bike = q.text(10);
    out.push_back(std::move(r));
  }
  return out;
}

namespace {

// Best laps grouped by track and rider; SQLite takes the other columns of a
// MIN() aggregate from the row that holds the minimum.
std::vector<StoredBestLap> best_laps(Store& store, const char* where, const std::string& value, int per_track) {
  // best > 0 leaves out riders without a best lap; where is either empty or one clause with a
  // single placeholder.
  std::vector<StoredBestLap> out;
  std::string sql = std::string(
                        "SELECT r.track, e.name, e.number, e.bike, MIN(e.best), r.id, r.ended FROM entries e "
                        "JOIN races r ON r.id = e.race WHERE e.best > 0 ") +
                    where + " GROUP BY r.track, e.name ORDER BY r.track, MIN(e.best), e.name";
  Statement q(store.db, sql.c_str());
  if (!q) return out;
  // value is bound only when there is a clause to take it.
  if (*where) q.bind(1, value);
  std::string track;
  int count = 0;
  while (q.row()) {
    StoredBestLap b;
    b.track = q.text(0);
    // Relies on the ORDER BY r.track: rows of a track come together, so the count restarts at each
    // new track. With per_track 3, the fourth and later rows of a track are skipped.
    if (b.track != track) count = 0;
    track = b.track;
    if (++count > per_track) continue;
    b.name = q.text(1);
    b.number = q.text(2);
    b.bike = q.text(3);
    b.best = q.integer(4);
    b.race = q.integer(5);
    b.ended = q.integer(6);
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace

std::vector<StoredBestLap> store_rider_best_laps(Store& store, const std::string& name) {
  // Grouping by track and name already gives this rider one row per track; per_track 1 keeps
  // exactly that.
  return best_laps(store, "AND e.name = ?", cut(name, STORE_NAME_MAX), 1);
}

std::vector<StoredBestLap> store_leaderboard(Store& store, const std::string& track, int per_track) {
  // An empty track means every track, per_track rows each.
  if (track.empty()) return best_laps(store, "", "", per_track);
  return best_laps(store, "AND r.track = ?", cut(track, STORE_TRACK_MAX), per_track);
}
