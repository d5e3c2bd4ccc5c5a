// The race server in-process with a fake clock and a fake socket: the
// handshake from Contact to racing, restarts that seat riders who join, a
// rider who comes during a race watching it, robots riding through the race
// session, results, time-outs, and hostile datagrams dropped and counted.
#include "server_fixture.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "race/lap_timing.h"

namespace {

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) { return net_get_u32(b.data() + at); }

TEST_F(ServerTest, ALoneRiderIsWelcomedAnnouncedSeatedAndRaced) {
  open(options());
  TestRider ann(*this, 1, "Ann");
  ann.contact();
  std::vector<Datagram> got = ann.replies();
  ASSERT_EQ(got.size(), 1u);
  // Welcome: kind 2, slot, token, protocol 6.
  const std::vector<uint8_t> w = got[0].bytes;
  ASSERT_EQ(w.size(), 13u);
  EXPECT_EQ(w[0], 2);
  EXPECT_LT(u32_at(w, 1), 160u);
  EXPECT_NE(u32_at(w, 5), 0u);
  EXPECT_EQ(std::vector<uint8_t>(w.begin() + 9, w.end()), (std::vector<uint8_t>{6, 0, 0, 0}));
  // The same Contact again hears the same Welcome.
  ann.contact();
  got = ann.replies();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, w);

  ann.slot = u32_at(w, 1);
  ann.token = u32_at(w, 5);
  ann.send(ann.info_packet());
  EXPECT_TRUE(ann.replies().empty()) << "joins close together share one restart";
  run(1.1);
  got = ann.replies();
  ASSERT_EQ(got.size(), 1u);
  // Race announcement: race id, time limit, laps, start tic, digest, track name.
  const std::vector<uint8_t> a = got[0].bytes;
  ASSERT_EQ(a[0], 4);
  ASSERT_GE(a.size(), 37u);
  EXPECT_EQ(u32_at(a, 1), 1u);
  EXPECT_EQ(u32_at(a, 5), 0u);
  EXPECT_EQ(u32_at(a, 9), 1u);
  EXPECT_GE(u32_at(a, 13), 1280u) << "the gate drops at least 10 s after the announcement";
  EXPECT_TRUE(std::equal(a.begin() + 17, a.begin() + 37, server->race.digest));
  EXPECT_EQ(std::string(a.begin() + 37, a.end()), "tracks/claypit");
  ann.race_id = 1;

  uint32_t riding = 0;
  EXPECT_TRUE(ann.seat(&riding).empty());
  EXPECT_EQ(riding, ann.slot);
  got = ann.replies();
  // Track loaded: the race clock, and "erode <race> <n>" with n above 0.
  std::vector<Datagram> clock = of_kind(got, NET_S_RACE_CLOCK);
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0].bytes.size(), 13u);
  EXPECT_EQ(u32_at(clock[0].bytes, 1), 1u);
  std::vector<ServerMessage> m = messages_in(got);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m[0].sub, NET_SUB_COMMAND);
  EXPECT_EQ(m[0].text(), "erode 1 1024");

  // Racing: his state is taken, and with nobody else on the track the
  // rounds are race clocks echoing his tic once.
  int64_t tic = server_race_tic(server->race);
  ann.state(uint32_t(tic), uint32_t(tic));
  run(5.0 / 128);
  clock = of_kind(ann.replies(), NET_S_RACE_CLOCK);
  ASSERT_GE(clock.size(), 1u);
  EXPECT_EQ(u32_at(clock[0].bytes, 9), uint32_t(tic));
  run(5.0 / 128);
  clock = of_kind(ann.replies(), NET_S_RACE_CLOCK);
  ASSERT_GE(clock.size(), 1u);
  EXPECT_EQ(u32_at(clock.back().bytes, 9), 0u);
  EXPECT_EQ(server->clients[ann.slot].phase, SERVER_RACING);
}

TEST_F(ServerTest, ASecondRiderRestartsTheRaceAndEachIsTheOthersEntry) {
  open(options());
  TestRider ann(*this, 1, "Ann"), bob(*this, 2, "Bob");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ann.seat();
  ann.replies();
  ASSERT_TRUE(bob.join());
  run(1.1);
  // Ann, who has loaded race 1, hears Restart 2; Bob hears race 2 announced.
  std::vector<Datagram> restart = of_kind(ann.replies(), NET_S_RESTART);
  ASSERT_EQ(restart.size(), 1u);
  EXPECT_EQ(restart[0].bytes, (std::vector<uint8_t>{14, 2, 0, 0, 0}));
  ASSERT_TRUE(bob.announced(bob.replies()));
  EXPECT_EQ(bob.race_id, 2u);
  ann.send(ann.word(NET_C_RESTART_ACK, 2));
  ASSERT_TRUE(ann.announced(ann.replies()));
  EXPECT_EQ(ann.race_id, 2u);
  uint32_t ann_rides = 0, bob_rides = 0;
  EXPECT_EQ(ann.seat(&ann_rides), std::vector<int>{int(bob.slot)});
  EXPECT_EQ(bob.seat(&bob_rides), std::vector<int>{int(ann.slot)});
  EXPECT_EQ(ann_rides, ann.slot);
  EXPECT_EQ(bob_rides, bob.slot);

  // Ann's state reaches Bob in a Rider states record: slot and ping, tic, state.
  ann.replies();
  bob.replies();
  int64_t tic = server_race_tic(server->race);
  ann.state(uint32_t(tic), uint32_t(tic), 0x5a);
  run(5.0 / 128);
  std::vector<Datagram> states = of_kind(bob.replies(), NET_S_RIDER_STATES);
  ASSERT_FALSE(states.empty());
  const std::vector<uint8_t>& s = states[0].bytes;
  ASSERT_EQ(s.size(), 17u + 47u);
  EXPECT_EQ(u32_at(s, 1), 2u);
  EXPECT_EQ(u32_at(s, 13), 1u);
  EXPECT_EQ(u32_at(s, 17) & 0xffff, ann.slot);
  EXPECT_EQ(u32_at(s, 21), uint32_t(tic));
  EXPECT_TRUE(std::all_of(s.begin() + 25, s.end(), [](uint8_t b) { return b == 0x5a; }));
  // An older state of his is not taken over a newer one.
  ann.state(uint32_t(tic - 8), uint32_t(tic), 0x11);
  run(5.0 / 128);
  for (const Datagram& d : of_kind(bob.replies(), NET_S_RIDER_STATES)) EXPECT_NE(d.bytes[25], 0x11);
}

TEST_F(ServerTest, RobotsAreEntriesRideThroughTheRaceSessionAndPassGates) {
  ServerOptions o = options();
  o.robots = 2;
  open(o);
  TestRider ann(*this, 1, "Ann");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  std::vector<int> entries = ann.seat();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_LT(entries[0], entries[1]);
  EXPECT_TRUE(std::find(entries.begin(), entries.end(), int(ann.slot)) == entries.end());
  // The robots' rider info names them.
  EXPECT_NE(server->announced.back().info[size_t(entries[0])].find("Roborider"), std::string::npos);

  // Past the gate drop the robots' states move from round to round.
  run(14);
  std::vector<Datagram> got = of_kind(ann.replies(), NET_S_RIDER_STATES);
  ASSERT_GE(got.size(), 10u);
  std::set<std::vector<uint8_t>> states;
  std::set<uint32_t> slots;
  for (const Datagram& d : got)
    for (size_t i = 0; i < u32_at(d.bytes, 13); ++i) {
      NetStateRecord r;
      ASSERT_TRUE(net_read_state_record(d.bytes.data(), d.bytes.size(), i, r));
      slots.insert(r.slot);
      states.insert(std::vector<uint8_t>(r.state.bytes, r.state.bytes + 39));
    }
  EXPECT_EQ(slots, (std::set<uint32_t>{uint32_t(entries[0]), uint32_t(entries[1])}));
  EXPECT_GT(states.size(), 100u);
  // Their crossings come as gate lists: race id, count, (slot, gate, tic).
  run(20);
  bool crossing = false;
  for (const ServerMessage& m : messages_in(ann.replies())) {
    if (m.sub != NET_SUB_GATES) continue;
    ASSERT_GE(m.body.size(), 8u);
    EXPECT_EQ(net_get_u32(m.body.data()), ann.race_id);
    uint32_t count = net_get_u32(m.body.data() + 4);
    ASSERT_EQ(m.body.size(), 8 + 12 * count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t slot = net_get_u32(m.body.data() + 8 + 12 * i);
      EXPECT_TRUE(slot == uint32_t(entries[0]) || slot == uint32_t(entries[1]));
      crossing = true;
    }
  }
  EXPECT_TRUE(crossing) << "no robot passed a gate in 20 s";
}

TEST_F(ServerTest, EntriesGoOneAtATimeAndAgainUntilAcknowledged) {
  ServerOptions o = options();
  o.robots = 3;
  open(o);
  TestRider ann(*this, 1, "Ann");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  // Rider entry: race id, slot, rider info text; each sent twice in a row.
  auto entries = [&] {
    std::vector<uint32_t> slots;
    for (const Datagram& d : ann.replies()) {
      NetEntry e;
      if (d.kind() == NET_S_RIDER_ENTRY && net_read_entry(d.bytes.data(), d.bytes.size(), e)) slots.push_back(e.value);
      if (d.kind() == NET_S_OWN_ENTRY) slots.push_back(1000 + u32_at(d.bytes, 5));
    }
    return slots;
  };
  auto ack = [&](uint32_t index) {
    NetBikeAck b;
    b.header = ann.header();
    b.race_id = ann.race_id;
    b.index = index;
    std::vector<uint8_t> out(17);
    out.resize(net_write_bike_ack(b, out.data(), out.size()));
    ann.send(out);
  };
  ann.send(ann.word(NET_C_TRACK_ACK, ann.race_id));
  EXPECT_EQ(entries(), (std::vector<uint32_t>{1, 1}));
  run(0.2);
  EXPECT_TRUE(entries().empty());
  run(0.2);
  EXPECT_EQ(entries(), (std::vector<uint32_t>{1, 1})) << "not acknowledged: it goes again";
  ack(1);
  EXPECT_EQ(entries(), (std::vector<uint32_t>{2, 2}));
  ack(2);
  ack(2);  // a repeated acknowledgement brings the same entry again, never a later one
  EXPECT_EQ(entries(), (std::vector<uint32_t>{3, 3, 3, 3}));
  ack(3);
  EXPECT_EQ(entries(), (std::vector<uint32_t>{1000, 1000}));
  ann.send(ann.word(NET_C_TRACK_LOADED, ann.race_id));
  run(1);
  EXPECT_TRUE(entries().empty()) << "loaded: no more entries";
}

TEST_F(ServerTest, RidersLineUpInSlotOrderOnePlaceAfterAnother) {
  ServerOptions o = options();
  o.robots = 2;
  open(o);
  TestRider early(*this, 5, "Early"), ann(*this, 1, "Ann");
  early.contact();  // welcomed, never joins: his slot 0 stays out of the race
  early.replies();
  ASSERT_TRUE(ann.join());
  EXPECT_EQ(ann.slot, 1u);
  run(1.1);
  const SimWorld& w = server->race.sim.session->world;
  const CurrentTrack& track = server->race.sim.loader.track;
  std::vector<int> riders;
  for (int slot = 0; slot < SIM_SLOTS; ++slot)
    if (w.slots[size_t(slot)].bike) riders.push_back(slot);
  ASSERT_EQ(riders, (std::vector<int>{1, 2, 3}));
  for (int place = 1; place < 3; ++place) {
    SimGridPlace at = sim_grid_place(&track.gates, track.terrain.extent, place);
    const dReal* p = dBodyGetPosition(w.slots[size_t(riders[size_t(place)])].bike->body[BIKE_FRAME]);
    EXPECT_LT(std::hypot(p[0] - at.x, p[2] - at.z), 3.0) << "robot in slot " << riders[size_t(place)];
  }
}

// A rider's crossings of a whole lap of the track, four tics apart from the gate drop on.
void ride_lap(ServerTest& t, TestRider& r, int gates) {
  int64_t start = t.server->announced.back().start_tic;
  for (int g = 0; g < gates; ++g) {
    std::vector<uint8_t> body(12);
    net_put_u32(body.data(), r.race_id);
    net_put_u32(body.data() + 4, uint32_t(g));
    net_put_u32(body.data() + 8, uint32_t(start + 4 * (g + 1)));
    r.send(r.reliable(r.sequence++, NET_SUB_GATES, body));
  }
}

TEST_F(ServerTest, ARiderWhoComesDuringARaceWatchesItAndRidesTheNext) {
  ServerOptions o = options();
  o.after_race = 3;
  open(o);
  TestRider ann(*this, 1, "Ann"), bob(*this, 2, "Bob");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ann.seat();
  run(11);  // the gate has dropped
  int64_t tic = server_race_tic(server->race);
  ann.state(uint32_t(tic), uint32_t(tic));
  ann.replies();

  ASSERT_TRUE(bob.join());
  run(1.1);
  EXPECT_TRUE(of_kind(ann.replies(), NET_S_RESTART).empty()) << "Ann's race goes on";
  ASSERT_TRUE(bob.announced(bob.replies()));
  EXPECT_EQ(bob.race_id, 1u);
  uint32_t riding = 0;
  EXPECT_EQ(bob.seat(&riding), std::vector<int>{int(ann.slot)});
  EXPECT_EQ(riding, uint32_t(NET_NO_SLOT)) << "he watches";

  // Ann rides her lap: the results stand and are written; a few seconds
  // later both hear the Restart and Bob rides race 2.
  const LapRace& laps = server->race.sim.session->laps;
  ASSERT_GT(laps.first_lap, 0);
  ride_lap(*this, ann, laps.first_lap);
  run(1.5);
  EXPECT_TRUE(server_race_final(server->race));
  EXPECT_EQ(server->stats.results, 1u);
  EXPECT_TRUE(logged("race 1 won by 7 Ann"));
  ann.replies();
  bob.replies();
  run(3);
  EXPECT_EQ(of_kind(ann.replies(), NET_S_RESTART).size(), 1u);
  EXPECT_EQ(of_kind(bob.replies(), NET_S_RESTART).size(), 1u);
  bob.send(bob.word(NET_C_RESTART_ACK, 2));
  ASSERT_TRUE(bob.announced(bob.replies()));
  EXPECT_EQ(bob.seat(&riding), std::vector<int>{int(ann.slot)});
  EXPECT_EQ(riding, bob.slot);
}

TEST_F(ServerTest, TheResultsFileAgreesWithTheRaceAndAClientOnAnOldRaceIsToldToRestart) {
  ServerOptions o = options();
  o.after_race = 100;
  open(o);
  TestRider ann(*this, 1, "Ann");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ann.seat();
  run(11);
  ride_lap(*this, ann, server->race.sim.session->laps.first_lap);
  run(1.5);
  ASSERT_TRUE(server_race_final(server->race));
  std::string listing = run_command("ls '" + work / "results" + "'").out;
  ASSERT_NE(listing.find("race-"), std::string::npos) << listing;
  std::string file = read_file(work / "results" + "/" + listing.substr(0, listing.find('\n')));
  EXPECT_NE(file.find("Laps=1|Track=claypit"), std::string::npos) << file;
  EXPECT_TRUE(std::regex_search(file, std::regex("\\n +7 \\| +cr125 \\| +1 \\|"))) << file;

  // A restart asked for by the only rider comes at once; his old race's
  // packets are answered with the new race's Restart, four times a second at most.
  ann.send(ann.word(NET_C_RESTART_REQUEST, 1));
  run(1.1);
  EXPECT_EQ(server->race_id, 2u);
  run(0.3);
  ann.replies();
  for (int i = 0; i < 10; ++i) ann.state(100 + i, 100);
  std::vector<Datagram> restart = of_kind(ann.replies(), NET_S_RESTART);
  ASSERT_EQ(restart.size(), 1u);
  EXPECT_EQ(u32_at(restart[0].bytes, 1), 2u);
}

// The history keeps each race as its results file has it: the track and
// its digest, each rider's plate, bike, laps, total, best lap and lap times;
// a race ended before its results stood is not kept.
TEST_F(ServerTest, TheHistoryKeepsEachRaceAsItsResultsFileHasIt) {
  ServerOptions o = options();
  o.after_race = 100;
  open(o);
  TestRider ann(*this, 1, "Ann");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ann.seat();
  run(11);
  ride_lap(*this, ann, server->race.sim.session->laps.first_lap);
  run(1.5);
  ASSERT_TRUE(server_race_final(server->race));
  EXPECT_TRUE(logged("race 1 kept as race 1 of the history"));
  std::string listing = run_command("ls '" + work / "results" + "'").out;
  std::string file = read_file(work / "results" + "/" + listing.substr(0, listing.find('\n')));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(file, m, std::regex("\n +(\\S+) \\| +(\\S+) \\| +(\\d+) \\| +(\\S+) \\|"))) << file;

  Store& store = server->store;
  StoredRace kept;
  ASSERT_TRUE(store_race(store, 1, kept));
  EXPECT_EQ(kept.track, "tracks/claypit");
  ASSERT_EQ(kept.digest.size(), 40u);
  EXPECT_EQ(kept.digest.substr(0, 2), std::string(1, "0123456789abcdef"[server->race.digest[0] >> 4]) +
                                           "0123456789abcdef"[server->race.digest[0] & 15]);
  EXPECT_TRUE(kept.final);
  EXPECT_GE(kept.ended, kept.started);
  ASSERT_EQ(kept.riders.size(), 1u);
  const StoredRider& r = kept.riders[0];
  EXPECT_EQ(r.name, "Ann");
  EXPECT_EQ(r.number, m[1].str());
  EXPECT_EQ(r.bike, m[2].str());
  EXPECT_EQ(r.laps, std::stoi(m[3]));
  EXPECT_EQ(race_time_text(r.total), m[4].str());
  ASSERT_EQ(r.lap_times.size(), 1u);
  EXPECT_EQ(r.lap_times[0], r.total);
  EXPECT_EQ(r.place, 1);

  // A restart before the next results: nothing more is kept.
  ann.send(ann.word(NET_C_RESTART_REQUEST, 1));
  run(1.1);
  EXPECT_EQ(server->race_id, 2u);
  ann.send(ann.word(NET_C_RESTART_REQUEST, 2));
  run(1.1);
  EXPECT_EQ(server->race_id, 3u);
  EXPECT_EQ(store_recent_races(store, 10).size(), 1u);
}

TEST_F(ServerTest, ARiderWhoNeverComesHomeHoldsTheResultsOnlyUntilTheFinishWait) {
  ServerOptions o = options();
  o.finish_wait = 5;
  open(o);
  TestRider ann(*this, 1, "Ann"), bob(*this, 2, "Bob");
  ASSERT_TRUE(ann.join());
  ASSERT_TRUE(bob.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ASSERT_TRUE(bob.announced(bob.replies()));
  ann.seat();
  bob.seat();
  run(11);
  int64_t now_tic = server_race_tic(server->race);
  bob.state(uint32_t(now_tic), uint32_t(now_tic));
  ride_lap(*this, ann, server->race.sim.session->laps.first_lap);
  // Bob rides on (his states keep coming) but never finishes.
  for (int i = 0; i < 4; ++i) {
    int64_t tic = server_race_tic(server->race);
    bob.state(uint32_t(tic), uint32_t(tic));
    run(1);
  }
  EXPECT_FALSE(server_race_final(server->race));
  EXPECT_EQ(server->stats.results, 0u);
  for (int i = 0; i < 3; ++i) {
    int64_t tic = server_race_tic(server->race);
    bob.state(uint32_t(tic), uint32_t(tic));
    run(1);
  }
  EXPECT_EQ(server->stats.results, 1u);
  EXPECT_TRUE(logged("race 1 results (as they stood)"));
}

TEST_F(ServerTest, HostileDatagramsAreDroppedAndCountedAndStrangersHearOnlyHandshakeAnswers) {
  open(options());
  TestRider ann(*this, 1, "Ann");
  ASSERT_TRUE(ann.join());
  run(1.1);
  ASSERT_TRUE(ann.announced(ann.replies()));
  ann.seat();
  ann.replies();

  // Every client kind, cut short, with a wrong token, from another address,
  // or with a slot out of range: nothing changes and nothing answers.
  struct Case {
    const char* what;
    UdpAddress from;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  std::vector<std::vector<uint8_t>> good = {
      ann.word(NET_C_TRACK_ACK, 1), ann.word(NET_C_TRACK_LOADED, 1), ann.word(NET_C_RESTART_ACK, 1),
      ann.word(NET_C_RESTART_REQUEST, 1), ann.word(NET_C_RELIABLE_ACK, 0), ann.info_packet(),
      ann.reliable(0, NET_SUB_CHAT, {'h', 'i'})};
  for (const std::vector<uint8_t>& g : good) {
    cases.push_back({"cut short", ann.at, std::vector<uint8_t>(g.begin(), g.begin() + 12)});
    std::vector<uint8_t> bad = g;
    bad[5] ^= 0x40;
    cases.push_back({"wrong token", ann.at, bad});
    cases.push_back({"other address", address(9), g});
    bad = g;
    net_put_u32(bad.data() + 1, 160);
    cases.push_back({"slot 160", ann.at, bad});
    bad = g;
    net_put_u32(bad.data() + 1, 0xffffffffu);
    cases.push_back({"slot -1", ann.at, bad});
  }
  cases.push_back({"empty", ann.at, {}});
  cases.push_back({"unknown kind", ann.at, {200, 1, 2, 3}});
  cases.push_back({"server kind", ann.at, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  cases.push_back({"contact cut short", address(9), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  uint64_t dropped = server->stats.dropped;
  for (const Case& c : cases) {
    receive(c.from, c.bytes);
    EXPECT_TRUE(take(c.from).empty()) << c.what;
  }
  EXPECT_EQ(server->stats.dropped - dropped, cases.size());
  EXPECT_EQ(server->clients[ann.slot].phase, SERVER_LOADED);
  EXPECT_EQ(server->clients[ann.slot].expected, 0u) << "no reliable packet was taken";

  // An address that never showed a token hears only small answers, none
  // longer than what it sent, however many kinds it tries.
  UdpAddress stranger = address(30);
  for (int kind = 0; kind < 256; ++kind)
    for (size_t n : {1, 9, 13, 21, 60, 200}) {
      std::vector<uint8_t> bytes(n, 0);
      bytes[0] = uint8_t(kind);
      if (n >= 13) net_put_u32(bytes.data() + 9, NET_CLIENT_PROTOCOL);
      receive(stranger, bytes);
      for (const Datagram& d : take(stranger)) {
        EXPECT_TRUE(d.kind() == NET_S_WELCOME || d.kind() == NET_S_SERVER_FULL || d.kind() == NET_S_REFUSAL ||
                    d.kind() == NET_S_DISCONNECT)
            << int(d.kind());
        EXPECT_LE(d.bytes.size(), n);
      }
    }
  run(2);
  EXPECT_TRUE(take(stranger).empty());
}

TEST_F(ServerTest, DisconnectsAreAnsweredAndSilenceFreesTheSlot) {
  ServerOptions o = options();
  o.max_clients = 2;
  open(o);
  TestRider ann(*this, 1, "Ann"), bob(*this, 2, "Bob"), cal(*this, 3, "Cal");
  ASSERT_TRUE(ann.join());
  ASSERT_TRUE(bob.join());
  run(1.1);
  ann.replies();
  bob.replies();
  // The server is full for a third (Server full is the kind byte alone).
  cal.contact();
  std::vector<Datagram> got = cal.replies();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::vector<uint8_t>{1});

  // A Disconnect with a stale token is answered all the same, and frees nothing.
  NetHeader stale{ann.slot, ann.token ^ 1};
  uint8_t out[16];
  size_t n = net_write_disconnect(stale, out, sizeof out);
  receive(ann.at, out, n);
  got = ann.replies();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, std::vector<uint8_t>{15});
  EXPECT_EQ(server_client_count(*server), 2);
  // Bob's own frees his slot; Cal gets it.
  n = net_write_disconnect(bob.header(), out, sizeof out);
  receive(bob.at, out, n);
  EXPECT_EQ(bob.replies().back().bytes, std::vector<uint8_t>{15});
  EXPECT_EQ(server_client_count(*server), 1);
  EXPECT_TRUE(logged("Bob) left"));
  ASSERT_TRUE(cal.join());

  // Ann falls silent while Cal keeps talking: after 30 s she loses her slot
  // and nothing more goes to her address.
  for (int i = 0; i < 35; ++i) {
    cal.send(cal.word(NET_C_RELIABLE_ACK, 12345));
    run(1);
  }
  EXPECT_EQ(server->clients[ann.slot].phase, SERVER_FREE);
  EXPECT_TRUE(logged("Ann) timed out"));
  ann.replies();
  run(3);
  EXPECT_TRUE(ann.replies().empty());
  // With nobody left the race stops.
  run(31);
  EXPECT_EQ(server_client_count(*server), 0);
  EXPECT_EQ(server->state, SERVER_IDLE);
}

TEST_F(ServerTest, APasswordAdmitsOnlyThoseWhoKnowIt) {
  ServerOptions o = options();
  o.password = "loam";
  open(o);
  struct Case {
    const char* password;
    bool admitted;
  } cases[] = {{"loam", true}, {"Loam", false}, {"", false}, {"loam ", false}};
  int n = 1;
  for (const Case& c : cases) {
    TestRider r(*this, n++, "R");
    r.password = c.password;
    ASSERT_TRUE(r.join());
    std::vector<Datagram> got = r.replies();
    if (c.admitted) {
      EXPECT_TRUE(got.empty()) << c.password;
      EXPECT_EQ(server->clients[r.slot].phase, SERVER_JOINED) << c.password;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.password;
      EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "\x10Wrong password");
      EXPECT_EQ(server->clients[r.slot].phase, SERVER_FREE) << c.password;
    }
  }
}

}  // namespace
