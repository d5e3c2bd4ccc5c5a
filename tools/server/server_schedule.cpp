// The server's races: when one starts (a join, a restart asked for, the
// end of the last one), who rides it, its announcement and the handshake
// that seats each client, the clock that runs it and the results it leaves.
//
// A client takes the riders of a race only between its announcement and
// his own entry, so a rider who comes while a race is on is seated by the
// next one: at once (after a short wait that lets joins arriving together
// share one restart) unless another client is racing a race under way, and
// then 30 s after that race's results stand. Meanwhile he watches.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "bike/bike_spec.h"
#include "bike/setup.h"
#include "race/lap_timing.h"
#include "server_internal.h"
#include "server_live.h"
#include "track/track_roster.h"
#include "vfs/vfs.h"

namespace {

void plan_restart(Server& s, double at) {
  s.restart_at = s.restart_at > 0 ? std::min(s.restart_at, at) : at;
}

// Whether another client rides the race under way.
bool others_racing(const Server& s, int slot) {
  for (int i = 0; i < SERVER_SLOTS; ++i)
    if (i != slot && server_joined(s, i) && server_rides(s, i)) return true;
  return false;
}

// A bike name as the results show it: the catalogue's name for it when it
// names a catalogue bike, else the text as sent (cut short).
std::string bike_label(const std::string& bike) {
  const BikeSpec* model = bike_catalogue_find(bike_legacy_name(bike_name_alias(bike).c_str()));
  if (model) return model->name;
  return bike.substr(0, 31);
}

void write_results(Server& s, bool final) {
  int64_t date = int64_t(time(nullptr));
  std::string text = server_race_results_text(s.race, date);
  if (text.empty()) {
    server_log(s, "race %u ended without results", s.race_id);
    return;
  }
  if (!s.options.results_dir.empty()) {
    char name[64];
    snprintf(name, sizeof name, "/race-%lld-%u.txt", (long long)date, s.race_id);
    std::string path = s.options.results_dir + name;
    vfs_make_parents(path.c_str());
    if (vfs_write_replacing(s.race.sim.vfs, path.c_str(), text.data(), text.size())) {
      ++s.stats.results;
      server_log(s, "race %u results%s: %s", s.race_id, final ? "" : " (as they stood)", path.c_str());
    } else {
      server_log(s, "Can't write %s", path.c_str());
    }
  }
  if (s.store.db) {
    StoredRace stored = server_stored_race(s, final, date);
    std::string error;
    if (store_save_race(s.store, stored, &error))
      server_log(s, "race %u kept as race %lld of the history", s.race_id, (long long)stored.id);
    else
      server_log(s, "Can't keep race %u in %s: %s", s.race_id, s.db_path.c_str(), error.c_str());
  }
  const RaceControl& rc = s.race.sim.session->control;
  if (rc.results_count > 0) {
    const RaceEntrant& w = server_race_entrant(s.race, rc.results[0].slot);
    server_log(s, "race %u won by %s %s", s.race_id, w.number.c_str(), w.name.c_str());
  }
}

// The results stand once final, or a while (two minutes) after the winner
// finished: a rider who never comes home does not hold the next race up for ever.
void check_results(Server& s) {
  if (s.finished_at >= 0) return;
  bool final = server_race_final(s.race);
  if (!final && laps_leader_finish_tic(s.race.sim.session->laps) >= 0 && s.leader_seen < 0) s.leader_seen = s.now;
  bool late = !final && s.leader_seen >= 0 && s.now - s.leader_seen > s.options.finish_wait;
  if (!final && !late) return;
  write_results(s, final);
  s.finished_at = s.now;
  s.advance_track = true;
  plan_restart(s, s.now + s.options.after_race);
}

// The line-up of a new race: every client who showed his token rides in
// his own slot; robots take the lowest slots no client holds.
void build_lineup(const Server& s, int lineup[SERVER_SLOTS]) {
  std::fill(lineup, lineup + SERVER_SLOTS, int(LINEUP_EMPTY));
  for (int i = 0; i < SERVER_SLOTS; ++i)
    if (server_joined(s, i)) lineup[i] = LINEUP_REMOTE;
  int robots = s.options.robots;
  for (int i = 0; i < SERVER_SLOTS && robots > 0; ++i)
    if (s.clients[i].phase == SERVER_FREE) {
      lineup[i] = LINEUP_ROBOT;
      --robots;
    }
}

bool load(Server& s, const std::string& track, const int lineup[SERVER_SLOTS]) {
  ServerRaceSetup q;
  q.track = track;
  std::copy(lineup, lineup + SERVER_SLOTS, q.lineup);
  q.time_limit = int64_t(std::llround(s.options.minutes * 60 * 128));
  q.laps = s.options.laps;
  if (q.time_limit <= 0 && q.laps <= 0) q.laps = 1;
  q.start_tic = int64_t(std::ceil(s.options.start_delay * 128));
  q.skill = std::clamp(s.options.skill, 0, 2);
  q.seed = unsigned(s.random());
  q.erosion = s.options.erosion;
  return server_race_load(s.race, q);
}

}  // namespace

bool server_rides(const Server& s, int slot) {
  const ServerAnnounced* race = server_current(s);
  return race && slot >= 0 && slot < SERVER_SLOTS && race->rides[slot];
}

const ServerAnnounced* server_announced(const Server& s, uint32_t id) {
  for (const ServerAnnounced& a : s.announced)
    if (a.id == id) return &a;
  return nullptr;
}

const ServerAnnounced* server_current(const Server& s) {
  if (s.state != SERVER_RUNNING || s.announced.empty() || s.announced.back().id != s.race_id) return nullptr;
  return &s.announced.back();
}

void server_join(Server& s, int slot) {
  if (s.state == SERVER_IDLE) {
    plan_restart(s, s.now + SERVER_JOIN_WAIT);
    return;
  }
  if (s.restart_at > 0) return;  // the next race seats him
  const ServerAnnounced* race = server_current(s);
  bool under_way = race && server_race_tic(s.race) >= race->start_tic && !server_race_final(s.race);
  if (race && !race->rides[slot] && under_way && others_racing(s, slot)) {
    server_log(s, "slot %d watches race %u until the next", slot, s.race_id);
    server_send_announce(s, slot, *race);
    return;
  }
  plan_restart(s, s.now + SERVER_JOIN_WAIT);
}

void server_restart_request(Server& s, int slot) {
  if (!server_rides(s, slot)) return;
  s.clients[slot].restart_wanted = true;
  int riders = 0, wanting = 0;
  for (int i = 0; i < SERVER_SLOTS; ++i)
    if (server_joined(s, i) && server_rides(s, i)) {
      ++riders;
      wanting += s.clients[i].restart_wanted;
    }
  server_log(s, "slot %d asks for a restart (%d of %d riders)", slot, wanting, riders);
  if (2 * wanting > riders) plan_restart(s, s.now + SERVER_JOIN_WAIT);
}

void server_start_race(Server& s) {
  s.restart_at = 0;
  if (server_client_count(s) == 0 || s.rotation.empty()) {
    server_race_end(s.race);
    s.state = SERVER_IDLE;
    return;
  }
  if (s.advance_track) s.track_index = (s.track_index + 1) % s.rotation.size();
  s.advance_track = false;
  int lineup[SERVER_SLOTS];
  build_lineup(s, lineup);
  bool loaded = false;
  for (size_t tries = 0; tries < s.rotation.size() && !loaded; ++tries) {
    loaded = load(s, s.rotation[s.track_index], lineup);
    if (!loaded) {
      server_log(s, "Can't load %s", s.rotation[s.track_index].c_str());
      s.track_index = (s.track_index + 1) % s.rotation.size();
    }
  }
  if (!loaded) {
    server_log(s, "No track of the rotation loads: no race");
    s.state = SERVER_IDLE;
    return;
  }
  s.race_id += 1;
  s.state = SERVER_RUNNING;
  s.epoch = s.now;
  s.finished_at = -1;
  s.leader_seen = -1;
  s.erosion.clear();
  ++s.stats.races;

  ServerAnnounced a;
  a.id = s.race_id;
  a.track = s.race.folder;
  std::copy(std::begin(s.race.digest), std::end(s.race.digest), a.digest);
  const RaceSession& session = *s.race.sim.session;
  a.time_limit = session.control.time_limit;
  a.laps = session.control.lap_count;
  a.start_tic = session.world.start_tic;
  a.info.assign(SERVER_SLOTS, std::string());
  int robots = 0, riders = 0;
  for (int i = 0; i < SERVER_SLOTS; ++i) {
    int kind = 0;
    if (!server_race_rider(s.race, i, &kind)) continue;
    a.rides[i] = true;
    ++riders;
    if (kind == SIM_REMOTE && server_joined(s, i)) {
      const ServerClient& c = s.clients[i];
      a.info[i] = c.info_text;
      server_race_set_entrant(s.race, i, RaceEntrant{c.info.number.substr(0, 3), bike_label(c.info.bike), c.info.name});
    } else {
      ++robots;
      const RaceEntrant& e = server_race_entrant(s.race, i);
      NetRiderInfo info;
      info.bike = e.bike;
      info.number = e.number;
      info.name = e.name;
      a.info[i] = net_info_text(info, NET_INFO_SPACE);
    }
  }
  s.announced.push_back(std::move(a));
  while (s.announced.size() > SERVER_RACES_KEPT) s.announced.pop_front();
  const ServerAnnounced& race = s.announced.back();
  server_log(s, "race %u on %s: %s, %d riders (%d robots), gate drop in %.0f s", race.id, race.track.c_str(),
             race_length_text(race.time_limit, race.laps).c_str(), riders, robots, double(race.start_tic) / 128);

  for (int i = 0; i < SERVER_SLOTS; ++i) {
    ServerClient& c = s.clients[i];
    if (c.phase < SERVER_JOINED) continue;
    c.restart_wanted = false;
    c.state_tic = -1;
    c.echo_tic = 0;
    if (c.phase >= SERVER_LOADED) {
      c.restart_sent = s.now;
      server_send_word(s, i, NET_S_RESTART, s.race_id);
    } else if (c.phase == SERVER_JOINED && c.race_id == 0) {
      server_send_announce(s, i, race);
    }
  }
}

void server_send_announce(Server& s, int slot, const ServerAnnounced& race) {
  NetAnnounce p;
  p.race_id = race.id;
  p.time_limit = uint32_t(race.time_limit);
  p.laps = uint32_t(race.laps);
  p.start_tic = uint32_t(race.start_tic);
  std::copy(std::begin(race.digest), std::end(race.digest), p.digest);
  p.track = race.track;
  uint8_t out[NET_DATAGRAM_MAX];
  size_t n = net_write_announce(p, out, sizeof out);
  if (n) server_send_slot(s, slot, out, n);
}

void server_send_entries(Server& s, int slot, const ServerAnnounced& race, int after) {
  ServerClient& c = s.clients[slot];
  c.entries_race = race.id;
  c.entries_acked = after;
  c.entries_sent = s.now;
  // A client takes entries in ascending slot order only: were one lost and
  // a later one taken, that rider would be missing from his race for good.
  // So the entries go one at a time, the next once he acknowledges the last
  // (he does at once), and again when he has not within a moment.
  int next = -1;
  for (int i = after + 1; i < SERVER_SLOTS && next < 0; ++i)
    if (race.rides[i] && i != slot) next = i;
  NetEntry e;
  e.race_id = race.id;
  uint8_t kind = NET_S_RIDER_ENTRY;
  if (next >= 0) {
    e.value = uint32_t(next);
    e.info = race.info[size_t(next)];
  } else {
    // He has every rider: his own entry ends the list. His slot rides, or
    // he watches (riding flag 160).
    kind = NET_S_OWN_ENTRY;
    e.value = race.rides[slot] ? uint32_t(slot) : uint32_t(NET_NO_SLOT);
    e.info = c.info_text;
  }
  uint8_t out[NET_DATAGRAM_MAX];
  size_t n = net_write_entry(kind, e, out, sizeof out);
  for (int k = 0; k < SERVER_ENTRY_COPIES && n; ++k) server_send_slot(s, slot, out, n);
}

void server_entries_resend(Server& s, int slot) {
  ServerClient& c = s.clients[slot];
  if (c.phase != SERVER_ENTRIES || c.entries_sent < 0 || s.now - c.entries_sent < SERVER_ENTRY_RESEND) return;
  const ServerAnnounced* race = server_announced(s, c.entries_race);
  if (race) server_send_entries(s, slot, *race, c.entries_acked);
}

void server_nudge_restart(Server& s, int slot) {
  if (s.state != SERVER_RUNNING) return;
  ServerClient& c = s.clients[slot];
  if (c.restart_sent >= 0 && s.now - c.restart_sent < 0.25) return;
  c.restart_sent = s.now;
  server_send_word(s, slot, NET_S_RESTART, s.race_id);
}

void server_race_clock(Server& s) {
  int64_t target = int64_t(std::floor((s.now - s.epoch) * 128));
  int64_t tic = server_race_tic(s.race);
  bool round = false;
  int stepped = 0;
  for (; tic < target && stepped < 128; ++stepped) {
    server_race_step(s.race);
    tic = server_race_tic(s.race);
    if (tic % SERVER_STATE_ROUND_TICS == 0) round = true;
  }
  if (target - tic > 128) {
    // The robots cannot keep up with the clock: the race slows down rather
    // than run in bursts.
    s.epoch = s.now - double(tic) / 128;
  }
  if (stepped > 0) {
    server_race_frame(s.race);
    server_race_news(s);
  }
  if (round) server_states_round(s);
  check_results(s);
}
