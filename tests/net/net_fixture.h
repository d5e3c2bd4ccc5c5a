// What the client tests share: a fake socket that a test plays the server
// through, a race with bikes but no physics, the lines the client posts,
// and server datagrams laid out by hand from the protocol's tables.
#pragma once
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bike/bike_sim.h"
#include "net/net_client.h"
#include "platform/messages.h"
#include "race/race_session.h"

using Bytes = std::vector<uint8_t>;

inline std::string le(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(uint8_t(v >> (8 * i)));
  return s;
}
inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline uint32_t word_at(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0xdeadbeef;
}

// Server datagrams, byte by byte as the tables lay them out.
namespace srv {
inline Bytes full() { return {1}; }
inline Bytes welcome(uint32_t slot, uint32_t token, uint32_t protocol = 6) {
  return bytes("\x02" + le(slot) + le(token) + le(protocol));
}
inline Bytes announce(uint32_t race, uint32_t limit, uint32_t laps, uint32_t start, const std::string& digest,
                      const std::string& track) {
  return bytes("\x04" + le(race) + le(limit) + le(laps) + le(start) + digest + track);
}
inline Bytes rider_entry(uint32_t race, uint32_t slot, const std::string& info) {
  return bytes("\x06" + le(race) + le(slot) + info);
}
inline Bytes own_entry(uint32_t race, uint32_t riding, const std::string& info) {
  return bytes("\x08" + le(race) + le(riding) + info);
}
inline Bytes clock(uint32_t race, uint32_t tic, uint32_t echo = 0) {
  return bytes("\x0a" + le(race) + le(tic) + le(echo));
}
// Rider states with records of (slot | ping << 16, tic, 39 state bytes of fill).
struct Record {
  uint32_t slot, ping, tic;
  uint8_t fill;
};
inline Bytes states(uint32_t race, uint32_t tic, uint32_t echo, uint32_t count, const std::vector<Record>& records) {
  std::string s = "\x0b" + le(race) + le(tic) + le(echo) + le(count);
  for (const Record& r : records) s += le(r.slot | r.ping << 16) + le(r.tic) + std::string(39, char(r.fill));
  return bytes(s);
}
inline Bytes restart(uint32_t race) { return bytes("\x0e" + le(race)); }
inline Bytes disconnect() { return {15}; }
inline Bytes refusal(const std::string& text) { return bytes("\x10" + text); }
inline Bytes reliable(uint32_t seq, uint8_t sub, const std::string& body) {
  return bytes("\x11" + le(seq) + std::string(1, char(sub)) + body);
}
inline Bytes ack(uint32_t seq) { return bytes("\x12" + le(seq)); }
inline Bytes redirect(uint32_t nonce, const std::string& address) { return bytes("\x19" + le(nonce) + address); }
}  // namespace srv

// A socket the test plays the server through.
struct FakeNet {
  std::deque<Bytes> inbound;   // datagrams waiting for the client
  std::vector<Bytes> sent;     // what the client sent, in order
  bool resolve_ok = true;
  bool open_ok = true;
  bool send_fails = false;
  int opens = 0, closes = 0;
  std::vector<std::string> resolved;  // addresses asked for
  UdpAddress address{0x7f000001, 19800};

  void attach(NetClient& c) {
    c.io.context = this;
    c.io.resolve = [](void* f, const char* a, int, UdpAddress& out) {
      FakeNet& n = *static_cast<FakeNet*>(f);
      n.resolved.push_back(a);
      out = n.address;
      return n.resolve_ok;
    };
    c.io.open = [](void* f) {
      FakeNet& n = *static_cast<FakeNet*>(f);
      ++n.opens;
      return n.open_ok;
    };
    c.io.close = [](void* f) { ++static_cast<FakeNet*>(f)->closes; };
    c.io.send = [](void* f, const UdpAddress&, const uint8_t* d, size_t n) {
      FakeNet& net = *static_cast<FakeNet*>(f);
      if (net.send_fails) return UDP_ERROR;
      net.sent.emplace_back(d, d + n);
      return UDP_OK;
    };
    c.io.receive = [](void* f, uint8_t* d, size_t cap, size_t& n) {
      FakeNet& net = *static_cast<FakeNet*>(f);
      if (net.inbound.empty()) return UDP_EMPTY;
      n = std::min(cap, net.inbound.front().size());
      if (n) memcpy(d, net.inbound.front().data(), n);
      net.inbound.pop_front();
      return UDP_OK;
    };
    c.io.error = [](void*) { return std::string("ECONNREFUSED"); };
  }
  void push(const Bytes& b) { inbound.push_back(b); }
  // Sent datagrams of a kind.
  std::vector<Bytes> of_kind(uint8_t kind) const {
    std::vector<Bytes> out;
    for (const Bytes& b : sent)
      if (!b.empty() && b[0] == kind) out.push_back(b);
    return out;
  }
  // Reliable packets sent with a sub-message kind (repeats included).
  std::vector<Bytes> reliable_subs(uint8_t sub) const {
    std::vector<Bytes> out;
    for (const Bytes& b : sent)
      if (b.size() >= 14 && b[0] == NET_C_RELIABLE && b[13] == sub) out.push_back(b);
    return out;
  }
  // Distinct reliable packets sent with a sub-message kind (repeats once).
  size_t reliable_count(uint8_t sub) const {
    std::vector<uint32_t> seen;
    for (const Bytes& b : reliable_subs(sub)) {
      uint32_t seq = uint32_t(b[9]) | uint32_t(b[10]) << 8 | uint32_t(b[11]) << 16 | uint32_t(b[12]) << 24;
      if (std::find(seen.begin(), seen.end(), seq) == seen.end()) seen.push_back(seq);
    }
    return seen.size();
  }
  void clear() { sent.clear(); }
};

// The lines the client posts while it lives.
struct Posted {
  std::vector<std::string> lines;
  Posted() {
    message_set_sink([](void* c, const char* t) { static_cast<Posted*>(c)->lines.push_back(t); }, this);
  }
  ~Posted() { message_set_sink(nullptr, nullptr); }
  bool has(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
  }
};

// A client on a fake socket with a race of bikes without physics.
struct ClientRig {
  FakeNet net;
  Posted posted;
  std::unique_ptr<RaceSession> race = std::make_unique<RaceSession>();
  NetClient c;
  std::string installed = "tracks/claypit";   // the one track the program has
  std::string digest = std::string(20, '\x11');  // the loaded track's digest
  std::vector<NetRaceLoad> loads;             // the races the client asked the program to load
  std::vector<int> lineups;                   // their line-ups, flattened
  double clock = 10;                          // GameClock
  int64_t calendar = 1700000000;
  bool info_due = false;
  bool arcade_on = false;                     // the setup's arcade option
  int offline = 0;                            // times the program was told it is offline
  int info_clears = 0;

  ClientRig() {
    net.attach(c);
    c.race = race.get();
    c.calendar = [](void* r) { return static_cast<ClientRig*>(r)->calendar; };
    c.calendar_context = this;
    c.program_version = "test";
    c.game.context = this;
    c.game.find_track = [](void* r, const std::string& name) {
      ClientRig& rig = *static_cast<ClientRig*>(r);
      return name == rig.installed ? rig.installed : std::string();
    };
    c.game.load_race = [](void* r, const NetRaceLoad& load, uint8_t d[NET_DIGEST_SIZE]) {
      ClientRig& rig = *static_cast<ClientRig*>(r);
      rig.loads.push_back(load);
      rig.lineups.assign(load.lineup, load.lineup + NET_SLOTS);
      // The race: a bike in every slot the line-up fills, ours local.
      for (int s = 0; s < NET_SLOTS; ++s) {
        SimSlot& slot = rig.race->world.slots[size_t(s)];
        slot.bike.reset();
        if (load.lineup[s] == 0) continue;
        slot.bike = std::make_unique<BikeSim>();
        slot.kind = load.lineup[s] == NET_LINEUP_LOCAL ? SIM_LOCAL : SIM_REMOTE;
      }
      rig.race->world.tic = 0;
      memcpy(d, rig.digest.data(), NET_DIGEST_SIZE);
      return true;
    };
    c.game.rider_info = [](void*, size_t space) { return net_info_text(NetRiderInfo{"KX250", "", "", "", "", "7", "Me"}, space); };
    c.game.went_offline = [](void* r) { ++static_cast<ClientRig*>(r)->offline; };
    c.game.arcade_off = [](void* r) { return static_cast<ClientRig*>(r)->arcade_on; };
    c.game.info_update_due = [](void* r) { return static_cast<ClientRig*>(r)->info_due; };
    c.game.info_update_clear = [](void* r) {
      ClientRig& rig = *static_cast<ClientRig*>(r);
      rig.info_due = false;
      ++rig.info_clears;
    };
  }

  // One tic as the main loop runs it: the connection step, then the race's
  // tic unless the server's tic is not known yet; the GameClock moves on.
  void tic(int n = 1) {
    for (int i = 0; i < n; ++i) {
      net_tic_step(c, clock);
      if (net_socket_open(c) && !net_sim_held(c)) ++race->world.tic;
      clock += 1.0 / 128;
    }
  }
  void deliver(const Bytes& b) { net.push(b); }
  // Delivers and runs one tic.
  void send(const Bytes& b) {
    deliver(b);
    tic();
  }

  // Connected, welcomed in slot 2 with token 0x44332211, the race of id 9
  // announced on our track, riders in slots 0 and 5, our own entry, and the
  // first race clock at tic 1000: racing.
  void race_to(int state) {
    net_connect_to(c, "race.example");
    tic();
    if (state == NET_STATE_CONTACTING) return;
    send(srv::welcome(2, 0x44332211));
    if (state == NET_STATE_VERSION_OK) return;
    send(srv::announce(9, 0, 3, 1500, digest, installed));
    if (state == NET_STATE_TRACK_KNOWN) return;
    send(srv::rider_entry(9, 0, "YZ250\n11\nAnn"));
    send(srv::rider_entry(9, 5, "CR125|a|b|c|d\n55\nBob"));
    if (state == NET_STATE_ENTRIES) return;
    send(srv::own_entry(9, state == -1 ? 160 : 1, "KX250\n7\nMe"));
    if (state == NET_STATE_TRACK_LOADED) return;
    send(srv::clock(9, 1000));
  }
};

// A client's Reliable packet: its sequence number and sub-message body.
inline uint32_t reliable_seq(const Bytes& b) { return word_at(b, 9); }
inline std::string reliable_body(const Bytes& b) { return b.size() > 14 ? std::string(b.begin() + 14, b.end()) : ""; }
