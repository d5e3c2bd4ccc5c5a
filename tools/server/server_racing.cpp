// The traffic of a race under way: the clients' states in, every rider's
// state out in rounds every fourth tic, gate crossings and ruts out over the
// reliable channel, and what a client who loads the track late has missed.
#include <algorithm>
#include <cstdio>

#include "server_internal.h"

namespace {

// Clients on the race under way with its track loaded.
bool on_race(const Server& s, int slot) {
  const ServerClient& c = s.clients[slot];
  return s.state == SERVER_RUNNING && c.phase >= SERVER_LOADED && c.race_id == s.race_id && c.setup_race == s.race_id;
}

// Queues crossings to one client as lists of at most as many entries as a
// reliable packet holds, his own left out (he keeps his own).
void queue_crossings(Server& s, int slot, const std::vector<ServerCrossing>& list) {
  enum { PER_PACKET = (NET_RELIABLE_MAX - NET_SERVER_RELIABLE_HEADER - 1 - 8) / NET_GATE_ENTRY_SIZE };
  NetGateCrossing entries[PER_PACKET];
  uint8_t body[NET_RELIABLE_MAX];
  size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    size_t n = net_write_gate_list(s.race_id, entries, count, body, sizeof body);
    if (n) server_queue(s, slot, NET_SUB_GATES, std::span<const uint8_t>(body, n));
    count = 0;
  };
  for (const ServerCrossing& x : list) {
    if (x.slot == slot) continue;
    NetGateCrossing& e = entries[count++];
    e.slot = uint32_t(x.slot);
    e.gate = uint32_t(x.gate);
    e.tic = uint32_t(x.tic);
    if (count == PER_PACKET) flush();
  }
  flush();
}

void queue_erosion(Server& s, int slot, std::span<const uint8_t> packet) {
  uint8_t body[NET_RELIABLE_MAX];
  size_t n = net_write_erosion(s.race_id, packet, body, sizeof body);
  if (n) server_queue(s, slot, NET_SUB_EROSION, std::span<const uint8_t>(body, n));
}

// One state of a round.
struct RoundState {
  int slot;
  int64_t tic;
  int ping;
  const CompactState* state;
};

}  // namespace

void server_client_loaded(Server& s, int slot) {
  ServerClient& c = s.clients[slot];
  if (c.setup_race == s.race_id) return;
  c.setup_race = s.race_id;
  std::fill(std::begin(c.sent_tic), std::end(c.sent_tic), -1);
  c.rotation = 0;
  char text[64];
  snprintf(text, sizeof text, "erode %u %d", s.race_id, s.options.erosion);
  server_queue_text(s, slot, NET_SUB_COMMAND, text);
  if (s.options.no_arcade) server_queue_text(s, slot, NET_SUB_COMMAND, "no_arcade");
  if (!server_joined(s, slot)) return;
  s.crossings.clear();
  server_race_all_crossings(s.race, s.crossings);
  queue_crossings(s, slot, s.crossings);
  if (!server_joined(s, slot)) return;
  s.clients[slot].erosion_sent = 0;
  server_erosion_catch_up(s, slot);
}

void server_erosion_catch_up(Server& s, int slot) {
  if (!on_race(s, slot)) return;
  ServerClient& c = s.clients[slot];
  while (c.erosion_sent < s.erosion.size() && c.queue.size() < SERVER_WINDOW && server_joined(s, slot))
    queue_erosion(s, slot, s.erosion[c.erosion_sent++]);
}

void server_take_state(Server& s, int slot, const NetRiderState& p) {
  ServerClient& c = s.clients[slot];
  if (c.setup_race != s.race_id) return;  // his Track loaded comes first
  c.phase = SERVER_RACING;
  if (p.local_tic != 0) c.echo_tic = p.local_tic;
  int64_t now = server_race_tic(s.race);
  c.ping = int(std::clamp<int64_t>(now - int64_t(p.server_tic), 0, 65535));
  int kind = 0;
  if (!server_race_rider(s.race, slot, &kind) || kind != SIM_REMOTE) return;
  int64_t tic = p.local_tic;
  if (tic <= c.state_tic || tic > now + SERVER_CROSSING_AHEAD_TICS) return;
  c.state_tic = tic;
  c.state = p.state;
  server_race_remote_state(s.race, slot, tic, p.state);
}

void server_states_round(Server& s) {
  // Every rider's newest state once: robots from the world, clients as sent.
  static thread_local std::vector<RoundState> states;
  static thread_local std::vector<CompactState> robot_states;
  states.clear();
  robot_states.resize(SERVER_SLOTS);
  int64_t tic = server_race_tic(s.race);
  for (int slot = 0; slot < SERVER_SLOTS; ++slot) {
    int kind = 0;
    if (!server_race_rider(s.race, slot, &kind)) continue;
    if (kind == SIM_ROBOT) {
      if (server_race_robot_state(s.race, slot, robot_states[size_t(slot)]))
        states.push_back(RoundState{slot, tic, 0, &robot_states[size_t(slot)]});
    } else if (server_joined(s, slot) && s.clients[slot].state_tic >= 0) {
      const ServerClient& c = s.clients[slot];
      states.push_back(RoundState{slot, c.state_tic, c.ping, &c.state});
    }
  }
  NetStateRecord records[NET_STATES_MAX_RECORDS];
  uint8_t out[NET_DATAGRAM_MAX];
  for (int slot = 0; slot < SERVER_SLOTS; ++slot) {
    if (!on_race(s, slot)) continue;
    ServerClient& c = s.clients[slot];
    NetRaceClock head;
    head.race_id = s.race_id;
    head.server_tic = uint32_t(tic);
    head.echo = c.echo_tic;
    c.echo_tic = 0;  // echoed once: a stale echo would read as a growing ping
    // Newer states than he was sent, from where the last round stopped, as
    // many as the round's datagrams hold: with many riders each is sent
    // every few rounds.
    size_t first = size_t(std::lower_bound(states.begin(), states.end(), c.rotation,
                                           [](const RoundState& r, int v) { return r.slot < v; }) -
                          states.begin());
    int datagrams = 0;
    size_t count = 0;
    int next = c.rotation;
    for (size_t k = 0; k < states.size() && datagrams < SERVER_STATE_DATAGRAMS; ++k) {
      const RoundState& r = states[(first + k) % states.size()];
      if (r.slot == slot || r.tic <= c.sent_tic[r.slot]) continue;
      c.sent_tic[r.slot] = r.tic;
      NetStateRecord& rec = records[count++];
      rec.slot = uint32_t(r.slot);
      rec.ping = uint32_t(r.ping);
      rec.tic = uint32_t(r.tic);
      rec.state = *r.state;
      next = (r.slot + 1) % SERVER_SLOTS;
      if (count == NET_STATES_MAX_RECORDS) {
        size_t n = net_write_rider_states(head, records, count, out, sizeof out);
        if (n) server_send_slot(s, slot, out, n);
        head.echo = 0;
        count = 0;
        ++datagrams;
      }
    }
    c.rotation = next;
    if (count > 0) {
      size_t n = net_write_rider_states(head, records, count, out, sizeof out);
      if (n) server_send_slot(s, slot, out, n);
      ++datagrams;
    }
    if (datagrams == 0) {
      size_t n = net_write_race_clock(head, out, sizeof out);
      if (n) server_send_slot(s, slot, out, n);
    }
  }
}

void server_erosion_out(Server& s, std::span<const uint8_t> packet) {
  size_t before = s.erosion.size();
  bool kept = before < SERVER_EROSION_BACKLOG;
  if (kept) s.erosion.emplace_back(packet.begin(), packet.end());
  for (int slot = 0; slot < SERVER_SLOTS; ++slot) {
    if (!on_race(s, slot)) continue;
    ServerClient& c = s.clients[slot];
    if (c.erosion_sent < before) continue;  // still catching up: it comes in its turn
    queue_erosion(s, slot, packet);
    if (kept) c.erosion_sent = before + 1;
  }
}

void server_race_news(Server& s) {
  s.crossings.clear();
  server_race_new_crossings(s.race, s.crossings);
  if (!s.crossings.empty()) {
    std::vector<ServerCrossing> list = s.crossings;
    for (int slot = 0; slot < SERVER_SLOTS; ++slot)
      if (on_race(s, slot)) queue_crossings(s, slot, list);
  }
  std::vector<std::vector<uint8_t>> strokes;
  strokes.swap(s.race.strokes);
  for (const std::vector<uint8_t>& p : strokes) server_erosion_out(s, p);
}
