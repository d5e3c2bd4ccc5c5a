// The dispatcher of server datagrams: which kinds each connection state
// takes, the handshake from Contact to racing, slots and counts from the
// server bounded before any table is touched, and the Rider states walk.
#include <gtest/gtest.h>

#include "net_fixture.h"

namespace {

const int kStates[] = {0, 3, 5, 7, 9, 11, 14, 15};

// One datagram of each server kind, long enough for its fixed fields.
struct KindSample {
  uint8_t kind;
  Bytes datagram;
  std::vector<int> accepted;  // the states that take it
};

std::vector<KindSample> kind_samples() {
  std::string digest(20, '\x11');
  return {
      {1, srv::full(), {0, 3, 5, 7, 9, 11, 14, 15}},
      {2, srv::welcome(2, 7), {0}},
      {4, srv::announce(9, 0, 3, 0, digest, "tracks/claypit"), {3, 14}},
      {6, srv::rider_entry(9, 4, "a\n1\nb"), {5, 7}},
      {8, srv::own_entry(9, 1, "a\n1\nb"), {5, 7}},
      {10, srv::clock(9, 100), {9, 11}},
      {11, srv::states(9, 100, 0, 0, {}), {9, 11}},
      {13, Bytes{13, 0, 0, 0, 0}, {}},
      {14, srv::restart(10), {9, 11}},
      {15, srv::disconnect(), {0, 3, 5, 7, 9, 11, 14, 15}},
      {16, srv::refusal("no"), {0, 3, 5, 7, 9, 11, 14, 15}},
      {17, srv::reliable(0, 19, "hi"), {0, 3, 5, 7, 9, 11, 14, 15}},
      {18, srv::ack(0), {0, 3, 5, 7, 9, 11, 14, 15}},
      {25, srv::redirect(0, "elsewhere"), {0}},
  };
}

TEST(NetDispatch, EachStateTakesTheKindsOfItsTable) {
  for (const KindSample& k : kind_samples()) {
    for (int state : kStates) {
      SCOPED_TRACE("kind " + std::to_string(k.kind) + " in state " + std::to_string(state));
      bool want = std::find(k.accepted.begin(), k.accepted.end(), state) != k.accepted.end();
      EXPECT_EQ(net_kind_accepted(state, k.kind), want);
      // A client in that state with a slot and race 9 handles it or drops it.
      ClientRig rig;
      rig.race_to(NET_STATE_CONTACTING);
      rig.c.slot = 2;
      rig.c.race_id = 9;
      rig.c.state = state;
      uint64_t dropped = rig.c.counts.dropped;
      net_dispatch(rig.c, k.datagram.data(), k.datagram.size());
      EXPECT_EQ(rig.c.counts.handled[k.kind], want ? 1u : 0u);
      if (!want) EXPECT_GT(rig.c.counts.dropped, dropped);
    }
  }
  // Kinds no server sends, and the ignored 13, are dropped in every state.
  for (int kind : {0, 3, 5, 12, 19, 24, 26, 255}) EXPECT_FALSE(net_kind_accepted(11, uint8_t(kind))) << kind;
}

TEST(NetDispatch, WithoutASlotTheRaceKindsAreDropped) {
  // Race announcement, entries and clocks need a connection slot.
  for (const KindSample& k : kind_samples()) {
    if (k.kind != 4 && k.kind != 6 && k.kind != 8 && k.kind != 10 && k.kind != 11 && k.kind != 14) continue;
    ClientRig rig;
    rig.race_to(NET_STATE_CONTACTING);
    rig.c.race_id = 9;
    rig.c.state = k.accepted[0];
    net_dispatch(rig.c, k.datagram.data(), k.datagram.size());
    EXPECT_EQ(rig.c.counts.handled[k.kind], 0u) << int(k.kind);
  }
}

TEST(NetDispatch, DatagramsShorterThanTheirLastFixedFieldAreDropped) {
  // Welcome 13, Announcement 37, entries 9, Race clock 13, Rider states 17,
  // Restart 5, acknowledgment 5, Reliable 6, Redirect 5.
  struct {
    Bytes datagram;
    size_t minimum;
    int state;
  } cases[] = {
      {srv::welcome(2, 7), 13, 0},
      {srv::announce(9, 0, 3, 0, std::string(20, '\x11'), ""), 37, 3},
      {srv::rider_entry(9, 4, ""), 9, 5},
      {srv::own_entry(9, 1, ""), 9, 5},
      {srv::clock(9, 100), 13, 9},
      {srv::states(9, 100, 0, 0, {}), 17, 9},
      {srv::restart(10), 5, 9},
      {srv::ack(0), 5, 11},
      {srv::reliable(0, 19, ""), 6, 11},
      {srv::redirect(0, ""), 5, 0},
  };
  for (auto& k : cases) {
    ASSERT_EQ(k.datagram.size(), k.minimum);
    for (size_t n = 1; n <= k.minimum; ++n) {
      ClientRig rig;
      rig.race_to(NET_STATE_CONTACTING);
      rig.c.slot = 2;
      rig.c.race_id = 9;
      rig.c.state = k.state;
      net_dispatch(rig.c, k.datagram.data(), n);
      EXPECT_EQ(rig.c.counts.handled[k.datagram[0]], n == k.minimum ? 1u : 0u)
          << "kind " << int(k.datagram[0]) << " cut to " << n;
    }
  }
}

TEST(NetDispatch, TheHandshakeRunsFromContactToRacing) {
  ClientRig rig;
  rig.c.has_password = true;
  rig.c.password = "secret";
  net_connect_to(rig.c, "loamrun:race.example:20000");
  rig.tic();
  ASSERT_EQ(rig.net.resolved, std::vector<std::string>{"race.example:20000"});
  // Contact goes out at once, then once a second.
  ASSERT_EQ(rig.net.of_kind(NET_C_CONTACT).size(), 1u);
  Bytes contact = rig.net.of_kind(NET_C_CONTACT)[0];
  ASSERT_EQ(contact.size(), 21u);
  EXPECT_EQ(word_at(contact, 1), 1u);          // a password follows
  EXPECT_EQ(word_at(contact, 9), 43u);         // client protocol
  EXPECT_EQ(word_at(contact, 13), 1700000000u);  // the nonce: the calendar second
  rig.tic(127);
  EXPECT_EQ(rig.net.of_kind(NET_C_CONTACT).size(), 1u);
  rig.tic(2);
  EXPECT_EQ(rig.net.of_kind(NET_C_CONTACT).size(), 2u);

  // Welcome: Client info at the next tic, with the password word for this token.
  rig.send(srv::welcome(2, 0x44332211));
  EXPECT_EQ(rig.c.state, NET_STATE_VERSION_OK);
  rig.tic();
  ASSERT_EQ(rig.net.of_kind(NET_C_CLIENT_INFO).size(), 1u);
  Bytes info = rig.net.of_kind(NET_C_CLIENT_INFO)[0];
  EXPECT_EQ(word_at(info, 1), 2u);
  EXPECT_EQ(word_at(info, 5), 0x44332211u);
  EXPECT_EQ(word_at(info, 9), net_password_word("secret", 0x44332211));
  EXPECT_EQ(std::string(info.begin() + 41, info.end()), "KX250||||\n7\nMe");
  EXPECT_GE(rig.info_clears, 1);

  // The race: a track we have; Track acknowledgment of race 9.
  rig.send(srv::announce(9, 0, 3, 1500, rig.digest, "tracks/claypit"));
  EXPECT_EQ(rig.c.state, NET_STATE_TRACK_KNOWN);
  rig.tic();
  ASSERT_FALSE(rig.net.of_kind(NET_C_TRACK_ACK).empty());
  EXPECT_EQ(word_at(rig.net.of_kind(NET_C_TRACK_ACK).back(), 9), 9u);

  // Entries in slot order; a repeat of a smaller slot is ignored.
  rig.send(srv::rider_entry(9, 0, "YZ250\n11\nAnn"));
  rig.send(srv::rider_entry(9, 5, "CR125|a|b|c|d\n55\nBob"));
  rig.send(srv::rider_entry(9, 3, "RM250\n33\nCyd"));
  EXPECT_EQ(rig.c.state, NET_STATE_ENTRIES);
  EXPECT_EQ(rig.c.bike_ack, 5u);
  EXPECT_EQ(rig.c.lineup[3], 0);
  EXPECT_EQ(rig.c.info[5].name, "Bob");
  EXPECT_EQ(rig.c.info[5].helmet, "d");
  rig.tic(129);
  ASSERT_FALSE(rig.net.of_kind(NET_C_BIKE_ACK).empty());
  Bytes bike_ack = rig.net.of_kind(NET_C_BIKE_ACK).back();
  EXPECT_EQ(word_at(bike_ack, 9), 9u);
  EXPECT_EQ(word_at(bike_ack, 13), 5u);

  // Our own entry loads the race with the network line-up.
  rig.send(srv::own_entry(9, 1, "KX250\n7\nMe"));
  EXPECT_EQ(rig.c.state, NET_STATE_TRACK_LOADED);
  ASSERT_EQ(rig.loads.size(), 1u);
  EXPECT_EQ(rig.loads[0].folder, "tracks/claypit");
  EXPECT_EQ(rig.loads[0].laps, 3);
  EXPECT_EQ(rig.loads[0].start_tic, 1500);
  EXPECT_EQ(rig.lineups[0], NET_LINEUP_REMOTE);
  EXPECT_EQ(rig.lineups[2], NET_LINEUP_LOCAL);
  EXPECT_EQ(rig.lineups[5], NET_LINEUP_REMOTE);
  EXPECT_EQ(rig.lineups[3], 0);
  rig.tic();
  ASSERT_FALSE(rig.net.of_kind(NET_C_TRACK_LOADED).empty());

  // No simulation tic until the server's tic is known; the first clock sets ours.
  EXPECT_TRUE(net_sim_held(rig.c));
  rig.send(srv::clock(9, 1000));
  EXPECT_EQ(rig.c.state, NET_STATE_RACING);
  EXPECT_FALSE(net_sim_held(rig.c));
  EXPECT_EQ(rig.race->world.tic, 1001);  // set to 1000, then that tic ran
  EXPECT_TRUE(rig.posted.has("3 laps"));
  // The estimate runs on by a tic per step.
  rig.tic(3);
  EXPECT_EQ(rig.c.server_tic, 1003u);
}

TEST(NetDispatch, AWelcomeOfAnotherProtocolOrATrackWeLackLeaves) {
  {
    ClientRig rig;
    rig.race_to(NET_STATE_CONTACTING);
    rig.send(srv::welcome(2, 7, 5));
    EXPECT_TRUE(rig.posted.has("Server version does not match client version\n"));
    EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
  }
  {
    ClientRig rig;
    rig.race_to(NET_STATE_VERSION_OK);
    rig.send(srv::announce(9, 0, 3, 0, rig.digest, "tracks/nowhere"));
    EXPECT_TRUE(rig.posted.has("Can't find track 'tracks/nowhere'\n"));
    EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
  }
  {
    ClientRig rig;
    rig.race_to(NET_STATE_ENTRIES);
    rig.digest = std::string(20, '\x22');  // our copy of the track differs
    rig.send(srv::own_entry(9, 1, "x"));
    EXPECT_TRUE(rig.posted.has("Client track modified - does not match server's track (tracks/claypit)\n"));
    EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
  }
  {
    // A refusal shows its text and leaves; the server's Disconnect resets.
    ClientRig rig;
    rig.race_to(NET_STATE_RACING);
    rig.send(srv::refusal("Wrong password"));
    EXPECT_TRUE(rig.posted.has("Wrong password"));
    EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
    rig.send(srv::disconnect());
    EXPECT_TRUE(rig.posted.has("Disconnected\n"));
    EXPECT_FALSE(net_socket_open(rig.c));
    EXPECT_EQ(rig.c.slot, NET_NO_SLOT);
  }
}

TEST(NetDispatch, SlotsFromTheServerAreBoundedBeforeAnyTable) {
  ClientRig rig;
  rig.race_to(NET_STATE_CONTACTING);
  rig.send(srv::welcome(160, 7));
  EXPECT_EQ(rig.c.state, NET_STATE_CONTACTING);
  EXPECT_EQ(rig.c.slot, NET_NO_SLOT);
  rig.send(srv::welcome(0xffffffff, 7));
  EXPECT_EQ(rig.c.slot, NET_NO_SLOT);
  rig.send(srv::welcome(159, 7));
  EXPECT_EQ(rig.c.slot, 159u);

  ClientRig entries;
  entries.race_to(NET_STATE_TRACK_KNOWN);
  for (uint32_t slot : {160u, 1000u, 0xffffffffu}) entries.send(srv::rider_entry(9, slot, "evil\n666\nX"));
  EXPECT_EQ(entries.c.state, NET_STATE_TRACK_KNOWN);
  EXPECT_EQ(entries.c.bike_ack, NET_NO_SLOT);
  // The first entry of a race is taken for any slot, 0 included.
  entries.send(srv::rider_entry(9, 0, "a\n1\nb"));
  EXPECT_EQ(entries.c.bike_ack, 0u);
  EXPECT_EQ(entries.c.state, NET_STATE_ENTRIES);
  // Another race's entries and announcements are ignored once a race is known.
  entries.send(srv::rider_entry(8, 7, "a\n1\nb"));
  EXPECT_EQ(entries.c.bike_ack, 0u);
}

TEST(NetDispatch, RiderStatesWalkTheirRecords) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  StateHistory& h5 = rig.race->world.slots[5].history;
  StateHistory& h0 = rig.race->world.slots[0].history;
  // 63 bytes with one record announced: too small, nothing applied.
  Bytes one = srv::states(9, 1010, 0, 1, {{5, 3, 1004, 0xaa}});
  ASSERT_EQ(one.size(), 64u);
  net_dispatch(rig.c, one.data(), 63);
  EXPECT_TRUE(rig.posted.has("State packet too small"));
  EXPECT_EQ(state_history_count(h5), 0);
  // 64 bytes: the record goes into slot 5's history with its ping.
  net_dispatch(rig.c, one.data(), 64);
  ASSERT_EQ(state_history_count(h5), 1);
  EXPECT_EQ(state_history_entry(h5, 0)->tic, 1004);
  EXPECT_EQ(state_history_entry(h5, 0)->state.bytes[0], 0xaa);
  EXPECT_EQ(rig.c.ping[5], 3u);
  // Not newer than the last: nothing. Our own slot, an empty slot and a
  // slot past 159: nothing.
  Bytes more = srv::states(9, 1011, 0, 4, {{5, 9, 1004, 0xbb}, {2, 1, 1008, 0xcc}, {7, 1, 1008, 0xcc}, {400, 1, 1008, 0xcc}});
  rig.posted.lines.clear();
  net_dispatch(rig.c, more.data(), more.size());
  EXPECT_EQ(state_history_entry(h5, 0)->state.bytes[0], 0xaa);
  EXPECT_EQ(rig.c.ping[5], 3u);
  EXPECT_EQ(state_history_count(rig.race->world.slots[2].history), 0);
  EXPECT_FALSE(rig.posted.has("State packet too small"));
  // Three records announced, two whole ones sent: the two stay applied.
  Bytes cut = srv::states(9, 1012, 0, 3, {{0, 1, 1008, 1}, {5, 2, 1008, 2}, {0, 1, 1012, 3}});
  rig.posted.lines.clear();
  net_dispatch(rig.c, cut.data(), cut.size() - 1);
  EXPECT_TRUE(rig.posted.has("State packet too small"));
  EXPECT_EQ(state_history_count(h0), 1);
  EXPECT_EQ(state_history_count(h5), 2);
  // A count of four billion walks only what the datagram holds.
  Bytes huge = srv::states(9, 1013, 0, 0xffffffff, {{0, 1, 1016, 4}});
  net_dispatch(rig.c, huge.data(), huge.size());
  EXPECT_EQ(state_history_count(h0), 2);
  // The echo gives our ping; the server tic follows the largest.
  Bytes echo = srv::states(9, 2000, 1000, 0, {});
  rig.race->world.tic = 1010;
  net_dispatch(rig.c, echo.data(), echo.size());
  EXPECT_EQ(rig.c.ping[2], 0u);  // a record count of 0 leaves the ping
  EXPECT_EQ(rig.c.server_tic_max, 2000u);
  Bytes echo2 = srv::states(9, 2001, 1000, 1, {{0, 1, 1020, 5}});
  net_dispatch(rig.c, echo2.data(), echo2.size());
  EXPECT_EQ(rig.c.ping[2], 10u);
  // Another race's states are dropped.
  Bytes other = srv::states(8, 3000, 0, 1, {{0, 1, 1030, 6}});
  net_dispatch(rig.c, other.data(), other.size());
  EXPECT_EQ(rig.c.server_tic_max, 2001u);
  EXPECT_EQ(state_history_count(h0), 3);
}

TEST(NetDispatch, TheRestartCycleWaitsForTheNextAnnouncement) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  net_send_restart_request(rig.c);
  EXPECT_TRUE(rig.posted.has("Requesting restart\n"));
  ASSERT_EQ(rig.net.of_kind(NET_C_RESTART_REQUEST).size(), 1u);
  EXPECT_EQ(word_at(rig.net.of_kind(NET_C_RESTART_REQUEST)[0], 9), 1u);
  EXPECT_EQ(rig.c.state, NET_STATE_RACING);
  rig.send(srv::restart(9));  // not a newer race
  EXPECT_EQ(rig.c.state, NET_STATE_RACING);
  rig.send(srv::restart(10));
  EXPECT_EQ(rig.c.state, NET_STATE_RESTART_PENDING);
  rig.tic();
  ASSERT_FALSE(rig.net.of_kind(NET_C_RESTART_ACK).empty());
  EXPECT_EQ(word_at(rig.net.of_kind(NET_C_RESTART_ACK).back(), 9), 10u);
  // The old race's announcement is ignored; the new one starts over.
  rig.send(srv::announce(9, 0, 3, 0, rig.digest, "tracks/claypit"));
  EXPECT_EQ(rig.c.state, NET_STATE_RESTART_PENDING);
  rig.send(srv::announce(10, 38400, 2, 2000, rig.digest, "tracks/claypit"));
  EXPECT_EQ(rig.c.state, NET_STATE_TRACK_KNOWN);
  EXPECT_EQ(rig.c.bike_ack, NET_NO_SLOT);
  EXPECT_EQ(rig.c.server_tic, 0u);
  EXPECT_EQ(rig.c.lineup[5], 0);
  rig.send(srv::own_entry(10, 1, "x"));
  rig.send(srv::clock(10, 50));
  EXPECT_TRUE(rig.posted.has("5 minutes + 2 laps"));
  // A restart request outside racing sends nothing.
  ClientRig idle;
  idle.race_to(NET_STATE_TRACK_LOADED);
  net_send_restart_request(idle.c);
  EXPECT_TRUE(idle.net.of_kind(NET_C_RESTART_REQUEST).empty());
}

}  // namespace

namespace {

long resident_kb() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * 4;
}

// A racing client under a flood of 100,000 datagrams (random bytes, and
// every kind cut short or with its fields scrambled) goes on racing: the
// server's next clock and states are taken, and memory stays put.
TEST(NetDispatch, AFloodOfBadDatagramsLeavesTheClientRacing) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  std::vector<Bytes> valid = {srv::welcome(2, 7), srv::announce(9, 0, 3, 0, rig.digest, "tracks/claypit"),
                              srv::rider_entry(9, 5, "a\n1\nb"), srv::own_entry(9, 1, "x"), srv::clock(9, 1100),
                              srv::states(9, 1100, 0, 2, {{5, 1, 1100, 1}, {0, 1, 1100, 2}}), srv::restart(9),
                              srv::reliable(0, NET_SUB_GATES, le(9) + le(1) + le(5) + le(1) + le(1)),
                              srv::reliable(1, NET_SUB_COMMAND, "knockout 1 2 3"), srv::ack(0), srv::full()};
  std::mt19937 random(1234);
  long before = resident_kb();
  for (int i = 0; i < 100000; ++i) {
    Bytes d;
    if (i % 2 == 0) {
      d.resize(random() % 1024);
      for (uint8_t& b : d) b = uint8_t(random());
    } else {
      d = valid[random() % valid.size()];
      d.resize(random() % (d.size() + 1));
      for (int k = int(random() % 4); k > 0 && !d.empty(); --k) d[random() % d.size()] = uint8_t(random());
    }
    // Disconnect, Refusal and Restart end or move the connection: they are
    // taken, as they must be, so they are left out of the flood.
    if (!d.empty() && (d[0] == NET_S_DISCONNECT || d[0] == NET_S_REFUSAL || d[0] == NET_S_RESTART)) continue;
    rig.deliver(d);
    if (i % 64 == 0) rig.tic();
  }
  rig.tic();
  long grown = resident_kb() - before;
#ifndef __SANITIZE_ADDRESS__  // the address checker keeps freed memory back for a while
  EXPECT_LT(grown, 16 * 1024) << "kB";
#else
  (void)grown;
#endif
  ASSERT_TRUE(net_socket_open(rig.c));
  EXPECT_EQ(rig.c.state, NET_STATE_RACING);
  EXPECT_LE(rig.c.held.size(), size_t(NET_HELD_MAX));
  EXPECT_GT(rig.c.counts.dropped, 10000u);
  // The real server goes on being heard.
  uint32_t next = rig.c.server_tic_max + 1000;
  rig.send(srv::clock(9, next));
  EXPECT_EQ(rig.c.server_tic_max, next);
}

}  // namespace
