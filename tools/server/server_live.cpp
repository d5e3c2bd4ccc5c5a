#include "server_live.h"

#include <algorithm>
#include <cmath>

#include "race/lap_timing.h"
#include "race/race_session.h"
#include "server_internal.h"

namespace {

constexpr int64_t HEARD_TICS = 2 * TICS_PER_SECOND;  // a client silent longer is not shown on track

int64_t lap_tics(const LapRace& laps, int slot, int lap) {
  return int64_t(std::llround(laps_lap_time(laps, slot, lap) * TICS_PER_SECOND));
}

// Seconds between two riders at the last gate the one behind has passed
// (-1 when it cannot be told).
double gap_at(const LapRace& laps, int ahead, int behind) {
  int index = laps.riders[behind].gates - 1;
  if (index < 0) return -1;
  int64_t a = laps_crossing_tic(laps, ahead, index), b = laps_crossing_tic(laps, behind, index);
  if (a < 0 || b < 0) return -1;
  return double(b - a) / TICS_PER_SECOND;
}

}  // namespace

void live_publish(LiveBoard& board, std::shared_ptr<const LiveSnapshot> snapshot) {
  std::lock_guard<std::mutex> lock(board.mutex);
  board.snapshot.swap(snapshot);
  // The old snapshot is released here, outside the race's way if a page still holds it.
}

std::shared_ptr<const LiveSnapshot> live_read(LiveBoard& board) {
  std::lock_guard<std::mutex> lock(board.mutex);
  return board.snapshot;
}

LiveSnapshot server_live_snapshot(const Server& s) {
  LiveSnapshot out;
  const ServerAnnounced* race = server_current(s);
  if (!race || !s.race.loaded) return out;
  const RaceSession& session = *s.race.sim.session;
  const LapRace& laps = session.laps;
  const RaceControl& rc = session.control;
  int64_t tic = server_race_tic(s.race);
  out.race = race->id;
  out.track = s.race.folder;
  out.laps = rc.lap_count;
  out.minutes = double(rc.time_limit) / (60.0 * TICS_PER_SECOND);
  out.clock = double(tic - race->start_tic) / TICS_PER_SECOND;
  out.phase = s.finished_at >= 0 ? LIVE_FINISHED : tic < race->start_tic ? LIVE_GRID : LIVE_RACING;

  // The running order as it stands this tic (the session's own is renewed
  // once a second): more gates first, then the earlier last crossing, then
  // the lower slot.
  std::vector<int> order;
  for (int slot = 0; slot < SERVER_SLOTS; ++slot)
    if (server_race_rider(s.race, slot, nullptr)) order.push_back(slot);
  auto last = [&](int slot) { return laps_crossing_tic(laps, slot, laps.riders[slot].gates - 1); };
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    int ga = laps.riders[a].gates, gb = laps.riders[b].gates;
    if (ga != gb) return ga > gb;
    if (last(a) != last(b)) return last(a) < last(b);
    return a < b;
  });
  for (size_t i = 0; i < order.size(); ++i) {
    int slot = order[i];
    const LapRider& lr = laps.riders[slot];
    const RaceEntrant& e = rc.entrants[slot];
    int kind = 0;
    server_race_rider(s.race, slot, &kind);
    LiveRider r;
    r.place = int(i) + 1;
    r.slot = slot;
    r.number = e.number;
    r.bike = e.bike;
    r.name = e.name;
    r.robot = kind == SIM_ROBOT;
    r.lap = laps_completed(laps, slot);
    r.gates = lr.gates;
    r.finished = lr.finished;
    if (i == 0) {
      r.gap = lr.gates > 0 ? 0 : -1;
    } else {
      int leader = order[0];
      if (laps.normal_lap > 0) r.laps_down = std::max(0, (laps.riders[leader].gates - lr.gates) / laps.normal_lap);
      r.gap = gap_at(laps, leader, slot);
      r.interval = gap_at(laps, order[i - 1], slot);
    }
    r.last_lap = laps_lap_time(laps, slot, -1);
    laps_best_lap(laps, slot, &r.best_lap);
    r.down = s.race.down[slot];
    bool heard = r.robot || (s.clients[slot].state_tic >= 0 && tic - s.clients[slot].state_tic <= HEARD_TICS);
    r.on_track = !r.finished && heard && out.phase != LIVE_FINISHED;
    out.riders.push_back(std::move(r));
  }
  // The lap the leader is on, never past the last one (a timed race's lap
  // count is fixed only once its time runs out).
  if (!order.empty() && out.phase != LIVE_GRID) {
    out.leader_lap = laps_completed(laps, order[0]) + 1;
    if (rc.time_limit <= 0 && out.laps > 0) out.leader_lap = std::min(out.leader_lap, out.laps);
  }
  return out;
}

StoredRace server_stored_race(const Server& s, bool final, int64_t now) {
  StoredRace out;
  if (!s.race.loaded) return out;
  const RaceSession& session = *s.race.sim.session;
  const LapRace& laps = session.laps;
  const RaceControl& rc = session.control;
  int64_t tic = server_race_tic(s.race);
  out.server_race = s.race_id;
  out.track = s.race.folder;
  static const char hex[] = "0123456789abcdef";
  for (uint8_t b : s.race.digest) {
    out.digest += hex[b >> 4];
    out.digest += hex[b & 15];
  }
  out.ended = now;
  out.started = now - (tic - laps.start_tic) / TICS_PER_SECOND;
  out.laps = rc.lap_count;
  out.time_limit = rc.time_limit;
  out.final = final;
  for (int i = 0; i < rc.results_count; ++i) {
    const RaceResult& res = rc.results[i];
    const LapRider& lr = laps.riders[res.slot];
    const RaceEntrant& e = rc.entrants[res.slot];
    int kind = 0;
    server_race_rider(s.race, res.slot, &kind);
    StoredRider r;
    r.slot = res.slot;
    r.place = i + 1;
    r.number = e.number;
    r.bike = e.bike;
    r.name = e.name;
    r.robot = kind == SIM_ROBOT;
    r.finished = lr.finished;
    // As the results file counts them: the gates the penalty left him.
    r.laps = race_laps_of_gates(laps, res.gates);
    r.total = res.gates > 0 ? std::max<int64_t>(0, res.tic - laps.start_tic) : 0;
    double best = 0;
    r.best_lap = laps_best_lap(laps, res.slot, &best);
    r.best = int64_t(std::llround(best * TICS_PER_SECOND));
    r.penalty = res.penalty;
    r.laps_removed = res.laps_removed;
    r.falls = s.race.falls[res.slot];
    int completed = laps_completed(laps, res.slot);
    for (int lap = 1; lap <= completed; ++lap) r.lap_times.push_back(lap_tics(laps, res.slot, lap));
    out.riders.push_back(std::move(r));
  }
  return out;
}

void server_live_update(Server& s, bool force) {
  if (!s.live) return;
  if (!force && s.now < s.live_at) return;
  s.live_at = s.now + LIVE_PUBLISH_SECONDS;
  auto snapshot = std::make_shared<LiveSnapshot>(server_live_snapshot(s));
  snapshot->sequence = ++s.live_sequence;
  live_publish(*s.live, std::move(snapshot));
}
