// The connection's life: failures to connect, leaving by the menu, the
// reset, redirects, the simulated delay and loss, clock following, the ping
// line and the server name history.
#include <gtest/gtest.h>

#include <random>

#include "net_fixture.h"

namespace {

TEST(NetConnect, FailuresToConnectClearTheTarget) {
  struct {
    const char* name;
    bool fixed_ok, resolve_ok, open_ok;
    const char* message;
  } cases[] = {
      {"shapes differ", false, true, true, "Fixed file mismatch\n"},
      {"unknown host", true, false, true, "Can't resolve address\n"},
      {"no socket", true, true, false, "Can't create socket\n"},
  };
  for (auto k : cases) {
    SCOPED_TRACE(k.name);
    ClientRig rig;
    rig.c.fixed_files_ok = k.fixed_ok;
    rig.net.resolve_ok = k.resolve_ok;
    rig.net.open_ok = k.open_ok;
    net_connect_to(rig.c, "race.example");
    rig.tic();
    EXPECT_TRUE(rig.posted.has(k.message));
    EXPECT_FALSE(net_socket_open(rig.c));
    EXPECT_TRUE(rig.c.target.empty());
    EXPECT_TRUE(rig.net.sent.empty());
    // Nothing more happens until a new target is set.
    rig.tic(200);
    EXPECT_EQ(rig.posted.count(k.message), 1);
  }
}

TEST(NetConnect, DisconnectFromTheMenu) {
  {
    // Contacting: reset at once.
    ClientRig rig;
    rig.race_to(NET_STATE_CONTACTING);
    net_request_disconnect(rig.c);
    EXPECT_TRUE(rig.posted.has("Disconnected\n"));
    EXPECT_FALSE(net_socket_open(rig.c));
    EXPECT_EQ(rig.net.closes, 1);
  }
  // Racing: Disconnect once a second until the server's own arrives.
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  net_request_disconnect(rig.c);
  EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
  rig.tic(300);
  auto goodbyes = rig.net.of_kind(NET_C_DISCONNECT);
  ASSERT_EQ(goodbyes.size(), 3u);
  EXPECT_EQ(goodbyes[0].size(), 9u);
  EXPECT_EQ(word_at(goodbyes[0], 1), 2u);
  EXPECT_EQ(word_at(goodbyes[0], 5), 0x44332211u);
  EXPECT_TRUE(rig.net.of_kind(NET_C_RIDER_STATE).empty());
  rig.send(srv::disconnect());
  EXPECT_FALSE(net_socket_open(rig.c));
}

TEST(NetConnect, DroppingTheConnectionSendsOneDisconnectAndResetsEverything) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  net_send_chat(rig.c, "queued", 6);
  rig.deliver(srv::reliable(5, NET_SUB_CHAT, "held"));
  rig.tic();
  ASSERT_FALSE(rig.c.held.empty());
  rig.net.clear();
  net_drop_connection(rig.c);
  EXPECT_EQ(rig.net.of_kind(NET_C_DISCONNECT).size(), 1u);
  EXPECT_EQ(rig.net.sent.size(), 1u);
  EXPECT_EQ(rig.offline, 1);
  EXPECT_FALSE(net_socket_open(rig.c));
  EXPECT_EQ(rig.c.slot, NET_NO_SLOT);
  EXPECT_EQ(rig.c.token, 0u);
  EXPECT_EQ(rig.c.race_id, 0u);
  EXPECT_EQ(rig.c.riding, NET_NO_SLOT);
  EXPECT_EQ(rig.c.state, NET_STATE_CONTACTING);
  EXPECT_EQ(rig.c.server_tic, 0u);
  EXPECT_EQ(rig.c.out_sequence, 0u);
  EXPECT_EQ(rig.c.in_expected, 0u);
  EXPECT_TRUE(rig.c.queue.empty());
  EXPECT_TRUE(rig.c.held.empty());
  EXPECT_EQ(rig.c.lineup[5], 0);
  EXPECT_TRUE(rig.c.target.empty());
  // Offline, dropping does nothing more.
  net_drop_connection(rig.c);
  EXPECT_EQ(rig.offline, 1);
  EXPECT_EQ(rig.net.sent.size(), 1u);
}

TEST(NetConnect, ARedirectWaitsItsTenSecondsThenTheServersDisconnect) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  double asked = rig.clock;
  rig.send(srv::reliable(0, NET_SUB_COMMAND, "redirect other.example:20001"));
  EXPECT_TRUE(rig.posted.has("Redirecting to 'other.example:20001' in 10 seconds"));
  // Still racing until the ten seconds are up.
  while (rig.clock < asked + 10) rig.tic();
  rig.tic(2);
  EXPECT_TRUE(rig.posted.has("Redirecting to 'other.example:20001'"));
  EXPECT_EQ(rig.c.state, NET_STATE_LEAVING);
  rig.tic(200);
  EXPECT_TRUE(net_socket_open(rig.c));  // until the server confirms
  rig.send(srv::disconnect());
  // The reset made the redirect the target: the next tic connects there.
  EXPECT_EQ(rig.c.target, "other.example:20001");
  rig.tic();
  EXPECT_TRUE(net_socket_open(rig.c));
  EXPECT_EQ(rig.net.resolved.back(), "other.example:20001");
  EXPECT_EQ(rig.c.state, NET_STATE_CONTACTING);
}

TEST(NetConnect, ARedirectPacketNeedsOurNonceAndContacting) {
  ClientRig rig;
  rig.race_to(NET_STATE_CONTACTING);
  rig.send(srv::redirect(rig.c.nonce + 1, "evil.example"));
  EXPECT_EQ(rig.net.resolved.size(), 1u);
  std::string longer(200, 'r');
  rig.send(srv::redirect(rig.c.nonce, longer));
  EXPECT_FALSE(net_socket_open(rig.c));
  rig.tic();
  // Reset, and connected again to the first 127 characters.
  EXPECT_EQ(rig.net.resolved.back(), longer.substr(0, 127));
  EXPECT_EQ(rig.net.closes, 1);
  // Once welcomed, a redirect packet is not taken.
  rig.send(srv::welcome(2, 7));
  rig.send(srv::redirect(rig.c.nonce, "late.example"));
  EXPECT_EQ(rig.net.resolved.size(), 2u);
}

TEST(NetConnect, SimulatedLossDropsByItsDrawAndDelayHoldsDatagrams) {
  {
    // No delay and no loss: no queue at all.
    ClientRig rig;
    rig.race_to(NET_STATE_RACING);
    EXPECT_TRUE(rig.c.delayed.empty());
  }
  {
    // A loss of 100 lets a datagram through only for a draw of 32700 or more.
    ClientRig rig;
    rig.c.fake_loss = 100;
    rig.c.random.seed(7);
    std::mt19937 draws(7);
    int expected = 0;
    for (int i = 0; i < 3000; ++i) expected += int(draws() & 32767) >= 32700;
    rig.race_to(NET_STATE_CONTACTING);
    for (int i = 0; i < 3000; ++i) rig.deliver(srv::full());
    rig.tic(2);  // read at one tic, handled at the next (the stamp must lie before the clock)
    EXPECT_EQ(rig.c.counts.lost, uint64_t(3000 - expected));
    EXPECT_EQ(rig.posted.count("Server is full\n"), expected);
    EXPECT_GT(expected, 0);
  }
  {
    // A delay of 0.2 s: a datagram read at GameClock t is handled at the
    // first tic whose GameClock is later than t + 0.2.
    ClientRig rig;
    rig.c.fake_lag = 0.2;
    rig.race_to(NET_STATE_CONTACTING);
    double t = rig.clock;
    rig.deliver(srv::full());
    rig.tic();
    int tics = 0;
    while (!rig.posted.has("Server is full\n") && tics < 100) {
      rig.tic();
      ++tics;
    }
    ASSERT_TRUE(rig.posted.has("Server is full\n"));
    double handled_at = rig.clock - 1.0 / 128;
    EXPECT_GT(handled_at, t + 0.2);
    EXPECT_LE(handled_at - 1.0 / 128, t + 0.2);
    // Order is kept through the queue.
    rig.deliver(srv::reliable(0, NET_SUB_CHAT, "one"));
    rig.deliver(srv::reliable(1, NET_SUB_CHAT, "two"));
    rig.tic(40);
    auto at = [&](const std::string& l) { return std::find(rig.posted.lines.begin(), rig.posted.lines.end(), l); };
    ASSERT_NE(at("two"), rig.posted.lines.end());
    EXPECT_LT(at("one"), at("two"));
  }
}

TEST(NetConnect, ClockFollowingAndTheHeldSimulation) {
  ClientRig rig;
  EXPECT_EQ(net_clock_factor(rig.c, 0, 0), 1);  // offline
  rig.race_to(NET_STATE_TRACK_LOADED);
  EXPECT_TRUE(net_sim_held(rig.c));
  rig.c.server_tic = 1001;
  struct {
    int64_t tic, start;
    double factor;
  } cases[] = {
      {1000, 0, 1.0},              // exactly in step
      {1064, 0, 0.75},             // half a second ahead
      {1128, 0, 0.5},              // a second ahead
      {2000, 0, 0.5},              // far ahead
      {992, 0, 1.0625},            // 1/16 s behind after the start: 1 + 0.125 x 0.5
      {900, 0, 1.125},             // far behind: at most 1.125
      {936, 2000, 1 + 3 * 0.5},    // half a second behind before the start
      {0, 2000, 4.0},              // far behind before the start: at most 4
  };
  for (auto k : cases) EXPECT_DOUBLE_EQ(net_clock_factor(rig.c, k.tic, k.start), k.factor) << k.tic << " " << k.start;
}

// The main loop's pacing with the game clock following the server's: frames
// of real time, each step multiplied by the factor, tics run as game time
// accrues, and the server's clock sent every fourth of its tics. Returns
// how far our tic is from the server's at the end (tics, + ahead).
int64_t follow(int64_t start_gap, int64_t start_tic, double seconds) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);  // the server's tic was 1000
  rig.race->world.start_tic = start_tic;
  rig.race->world.tic = 1001 + start_gap;
  double real = 0, game_owed = 0;
  int64_t server = 1000, sent = 1000;
  const double frame = 1.0 / 50;
  while (real < seconds) {
    game_owed += frame * net_clock_factor(rig.c, rig.race->world.tic, start_tic);
    real += frame;
    server = 1000 + int64_t(real * 128);
    if (server >= sent + 4) {
      sent = server;
      rig.deliver(srv::clock(9, uint32_t(server)));
    }
    for (; game_owed >= 1.0 / 128; game_owed -= 1.0 / 128) rig.tic();
  }
  return rig.race->world.tic - server;
}

TEST(NetConnect, TheGameClockCatchesUpWithTheServerAndStops) {
  // Two seconds behind after the start: caught up at an eighth faster, and
  // then no faster than the server.
  EXPECT_LE(std::abs(follow(-256, 0, 40)), 4);
  // A second ahead: slowed down until in step.
  EXPECT_LE(std::abs(follow(128, 0, 20)), 4);
  // Behind before the gate drop: up to four times as fast.
  EXPECT_LE(std::abs(follow(-256, 100000, 3)), 4);
  // In step it stays in step.
  EXPECT_LE(std::abs(follow(0, 0, 30)), 4);
}

TEST(NetConnect, PingLineAndServerNameHistory) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.c.ping[2] = 32;
  rig.c.server_tic = 1064;
  int ping = 0, offset = 0;
  net_ping_values(rig.c, 1000, ping, offset);
  EXPECT_EQ(ping, 250);
  EXPECT_EQ(offset, 500);

  std::string history[NET_SERVER_HISTORY];
  for (int i = 0; i < NET_SERVER_HISTORY; ++i) history[i] = "s" + std::to_string(i);
  EXPECT_FALSE(net_push_server_name(history, ""));
  EXPECT_FALSE(net_push_server_name(history, "s0"));
  EXPECT_TRUE(net_push_server_name(history, "new"));
  EXPECT_EQ(history[0], "new");
  EXPECT_EQ(history[1], "s0");
  EXPECT_EQ(history[15], "s14");
}

TEST(NetConnect, SendErrorsAreShownAndTheConnectionGoesOn) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.send_fails = true;
  rig.tic(4);
  EXPECT_TRUE(rig.posted.has("sendto error (ECONNREFUSED)"));
  EXPECT_EQ(rig.c.state, NET_STATE_RACING);
  rig.net.send_fails = false;
  rig.tic(4);
  EXPECT_FALSE(rig.net.of_kind(NET_C_RIDER_STATE).empty());
}

}  // namespace
