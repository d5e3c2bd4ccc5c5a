// What lr-server tells the outside about its races: the live timing board
// the race thread publishes a few times a second for the web pages, and the
// record of a finished race for the results history.
//
// The race thread builds a whole new snapshot and swaps it in under the
// board's mutex; a page takes its own reference under the same mutex and
// reads at leisure. The lock is held only for the swap of a pointer, so the
// race tic never waits on a page, and nothing the pages do reaches the race.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server_store.h"

struct Server;

constexpr double LIVE_PUBLISH_SECONDS = 0.25;  // the board is renewed this often while a race runs

enum LivePhase {
  LIVE_IDLE = 0,      // no race
  LIVE_GRID = 1,      // announced, before the gate drop
  LIVE_RACING = 2,    // under way
  LIVE_FINISHED = 3,  // the results stand
};

// One rider on the board, in running order.
struct LiveRider {
  int place = 0;
  int slot = 0;
  std::string number, bike, name;
  bool robot = false;
  int lap = 0;                 // laps completed
  int gates = 0;               // gates passed
  double gap = -1;             // seconds behind the leader at the last gate both passed (-1 none; 0 the leader)
  double interval = -1;        // the same to the rider ahead
  int laps_down = 0;           // whole laps behind the leader
  double last_lap = 0, best_lap = 0;  // seconds, 0 none
  bool on_track = false;       // riding: not finished and (for a client) heard of lately
  bool down = false;           // off his bike just now
  bool finished = false;
};

struct LiveSnapshot {
  uint64_t sequence = 0;       // renewed with every publication
  int phase = LIVE_IDLE;       // LivePhase
  uint32_t race = 0;           // the server's race id
  std::string track;
  int laps = 0;                // laps of the race (after the minutes of a timed race)
  double minutes = 0;          // time limit, 0 a race of laps
  double clock = 0;            // race seconds since the gate drop (negative before)
  int leader_lap = 0;          // the lap the leader is on (1 from the gate drop)
  std::vector<LiveRider> riders;
};

struct LiveBoard {
  std::mutex mutex;
  std::shared_ptr<const LiveSnapshot> snapshot = std::make_shared<LiveSnapshot>();
};

void live_publish(LiveBoard& board, std::shared_ptr<const LiveSnapshot> snapshot);
std::shared_ptr<const LiveSnapshot> live_read(LiveBoard& board);

// The board of the server's race as it stands.
LiveSnapshot server_live_snapshot(const Server& s);
// The record of the race whose results stand now, for the history; `now`
// is the wall clock in Unix seconds.
StoredRace server_stored_race(const Server& s, bool final, int64_t now);
// Publishes the board when it is due (every LIVE_PUBLISH_SECONDS) or at once
// with `force`; nothing without a board.
void server_live_update(Server& s, bool force);
