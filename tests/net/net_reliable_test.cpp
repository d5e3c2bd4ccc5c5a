// The stop-and-wait channel both ways (duplicates, order, the held list's
// bounds, the half-second resend on a fake clock), the server's
// sub-messages and text commands, the racing sends and the script seam.
#include <gtest/gtest.h>

#include <cmath>

#include "net_fixture.h"
#include "race/lap_timing.h"

namespace {

// Every sub-message the client handled, by the effect a chat line has: the
// line is posted.
std::vector<std::string> chats(const Posted& p) {
  std::vector<std::string> out;
  for (const std::string& l : p.lines)
    if (l.rfind("chat ", 0) == 0) out.push_back(l);
  return out;
}

TEST(NetReliable, IncomingPacketsAreHandledOnceInOrderAndAlwaysAcknowledged) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  // The same packet twice: acknowledged twice, handled once.
  rig.deliver(srv::reliable(0, NET_SUB_CHAT, "chat 0"));
  rig.send(srv::reliable(0, NET_SUB_CHAT, "chat 0"));
  EXPECT_EQ(chats(rig.posted), std::vector<std::string>{"chat 0"});
  auto acks = rig.net.of_kind(NET_C_RELIABLE_ACK);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(word_at(acks[0], 1), 2u);
  EXPECT_EQ(word_at(acks[0], 5), 0x44332211u);
  EXPECT_EQ(word_at(acks[1], 9), 0u);
  // 3, 2, 1 arriving in that order are handled 1, 2, 3, each acknowledged at once.
  rig.send(srv::reliable(3, NET_SUB_CHAT, "chat 3"));
  rig.send(srv::reliable(2, NET_SUB_CHAT, "chat 2"));
  EXPECT_EQ(chats(rig.posted).size(), 1u);
  EXPECT_EQ(rig.c.held.size(), 2u);
  rig.send(srv::reliable(1, NET_SUB_CHAT, "chat 1"));
  EXPECT_EQ(chats(rig.posted), (std::vector<std::string>{"chat 0", "chat 1", "chat 2", "chat 3"}));
  EXPECT_TRUE(rig.c.held.empty());
  EXPECT_EQ(rig.c.in_expected, 4u);
  EXPECT_EQ(rig.net.of_kind(NET_C_RELIABLE_ACK).size(), 5u);
}

TEST(NetReliable, TheHeldListIsBounded) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  // 64 or more ahead of the expected number: neither held nor acknowledged,
  // so the server sends it again in its turn.
  rig.send(srv::reliable(64, NET_SUB_CHAT, "chat far"));
  rig.send(srv::reliable(0xffffffff, NET_SUB_CHAT, "chat farther"));
  EXPECT_TRUE(rig.c.held.empty());
  EXPECT_TRUE(rig.net.of_kind(NET_C_RELIABLE_ACK).empty());
  // 63 ahead is held, and so is everything between.
  for (uint32_t s = 63; s >= 1; --s) rig.deliver(srv::reliable(s, NET_SUB_CHAT, "chat " + std::to_string(s)));
  rig.tic();
  EXPECT_EQ(rig.c.held.size(), 63u);
  rig.send(srv::reliable(0, NET_SUB_CHAT, "chat 0"));
  EXPECT_EQ(chats(rig.posted).size(), 64u);
  EXPECT_EQ(chats(rig.posted).back(), "chat 63");
  EXPECT_EQ(rig.c.in_expected, 64u);
  // Now 64 is due and is taken.
  rig.send(srv::reliable(64, NET_SUB_CHAT, "chat 64"));
  EXPECT_EQ(chats(rig.posted).back(), "chat 64");
}

TEST(NetReliable, OutgoingPacketsWaitForTheirAcknowledgmentAndResendEveryHalfSecond) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  ASSERT_TRUE(net_send_chat(rig.c, "hello", 5));
  ASSERT_TRUE(net_send_chat(rig.c, "again", 5));
  rig.tic();
  auto sent = rig.net.reliable_subs(NET_SUB_CHAT);
  ASSERT_EQ(sent.size(), 1u);  // only the first is ever on the wire
  uint32_t first = reliable_seq(sent[0]);
  EXPECT_EQ(word_at(sent[0], 1), 2u);
  EXPECT_EQ(word_at(sent[0], 5), 0x44332211u);
  EXPECT_EQ(reliable_body(sent[0]), "hello");
  // Nothing more until half a second has passed, then the same packet again.
  rig.tic(64);
  EXPECT_EQ(rig.net.reliable_subs(NET_SUB_CHAT).size(), 1u);
  rig.tic(1);
  sent = rig.net.reliable_subs(NET_SUB_CHAT);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], sent[0]);
  // An acknowledgment of another number changes nothing; its own lets the
  // next packet out on the next tic.
  rig.send(srv::ack(first + 1));
  EXPECT_EQ(rig.c.queue.size(), 2u);
  rig.send(srv::ack(first));
  sent = rig.net.reliable_subs(NET_SUB_CHAT);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(reliable_seq(sent[2]), first + 1);
  EXPECT_EQ(reliable_body(sent[2]), "again");
  // Texts are cut so that the packet stays within 480 bytes.
  std::string long_line(1000, 'x');
  net_send_chat(rig.c, long_line.data(), long_line.size());
  EXPECT_EQ(rig.c.queue.back().length, 480u);
  // Without a socket nothing is queued.
  net_drop_connection(rig.c);
  rig.posted.lines.clear();
  EXPECT_FALSE(net_send_chat(rig.c, "x", 1));
  EXPECT_TRUE(rig.posted.has("Not connected to server"));
  EXPECT_TRUE(rig.c.queue.empty());
}

TEST(NetReliable, TheServersSubMessages) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  uint32_t seq = 0;
  auto sub = [&](uint8_t kind, const std::string& body) { rig.send(srv::reliable(seq++, kind, body)); };
  // A presence query is answered with 31.
  sub(NET_SUB_PRESENCE, "");
  auto answer = rig.net.reliable_subs(NET_SUB_ALIVE);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(reliable_body(answer[0]), "Roger that!  Still alive!");
  rig.send(srv::ack(reliable_seq(answer[0])));
  // A version request as sub-message 30 gets the scrambled report; the text
  // command "version" the plain one as a command.
  sub(NET_SUB_VERSION, "");
  rig.tic();
  auto version = rig.net.reliable_subs(NET_SUB_VERSION);
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(net_version_scramble(reliable_body(version[0])), "version 0 43 loamrun test");
  rig.send(srv::ack(reliable_seq(version[0])));
  sub(NET_SUB_COMMAND, "version");
  rig.tic();
  auto commands = rig.net.reliable_subs(NET_SUB_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(reliable_body(commands[0]), "version 0 43 loamrun test");
  rig.send(srv::ack(reliable_seq(commands[0])));

  // Others' gate crossings: our own slot, empty slots, slots past 159 and
  // gate indexes past the timing records' end are skipped; the list is cut
  // after the gate given.
  LapRace& laps = rig.race->laps;
  laps_set_crossing(laps, 0, 4, 900);
  laps_set_gate_counter(laps, 0, 5, nullptr);
  std::string list = le(9) + le(5) + le(0) + le(1) + le(1100) + le(5) + le(0) + le(1200) + le(2) + le(0) + le(1300) +
                     le(200) + le(0) + le(1) + le(5) + le(1000000) + le(5);
  sub(NET_SUB_GATES, list);
  EXPECT_EQ(laps_gate_counter(laps, 0), 2);
  EXPECT_EQ(laps_crossing_tic(laps, 0, 1), 1100);
  EXPECT_EQ(laps_crossing_tic(laps, 0, 4), -1);
  EXPECT_EQ(laps_crossing_tic(laps, 5, 0), 1200);
  EXPECT_EQ(laps_gate_counter(laps, 2), 0);
  EXPECT_EQ(laps.riders[5].crossings.size(), 1u);
  // A count the message does not hold is refused whole; another race's list is ignored.
  sub(NET_SUB_GATES, le(9) + le(3) + le(5) + le(1) + le(1300));
  EXPECT_EQ(laps_gate_counter(laps, 5), 1);
  sub(NET_SUB_GATES, le(8) + le(1) + le(5) + le(1) + le(1300));
  EXPECT_EQ(laps_gate_counter(laps, 5), 1);
}

TEST(NetReliable, TextCommandsFromTheServer) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.arcade_on = true;
  auto command = [&](const std::string& text) { net_text_command(rig.c, text.c_str()); };

  command("knockout 10 20 30");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.c.knockout[i], i < 3 ? (i + 1) * 10 : 30) << i;
  EXPECT_EQ(rig.race->world.knockout[15], 30);
  command("knockout -5 99999999 7x");
  EXPECT_EQ(rig.c.knockout[0], 0);
  EXPECT_EQ(rig.c.knockout[1], 460800);
  EXPECT_EQ(rig.c.knockout[2], 7);
  EXPECT_EQ(rig.c.knockout[3], 7);
  command("knockout");
  EXPECT_EQ(rig.c.knockout[0], 0);
  EXPECT_EQ(rig.c.knockout[15], 0);

  command("  off_course_bias 4.5");
  command("off_course_scale 2");
  EXPECT_EQ(rig.race->laps.off_course_bias, 4.5);
  EXPECT_EQ(rig.race->laps.off_course_scale, 2);
  command("off_course_bias nan");
  command("off_course_scale inf");
  command("off_course_bias");
  EXPECT_EQ(rig.race->laps.off_course_bias, 4.5);
  EXPECT_EQ(rig.race->laps.off_course_scale, 2);
  command("off_course_biased 1");  // the whole first word must match
  EXPECT_EQ(rig.race->laps.off_course_bias, 4.5);

  command("erode 9");
  EXPECT_TRUE(rig.posted.has("Malformed erode command received"));
  command("erode 8 600");  // another race
  EXPECT_EQ(rig.c.erosion, -1);
  command("erode 9 600");
  EXPECT_EQ(rig.c.erosion, 600);
  EXPECT_EQ(rig.race->world.erosion_level, 600);
  EXPECT_TRUE(rig.c.erosion_active);
  command("erode 9 2000000000");
  EXPECT_EQ(rig.race->world.erosion_level, 100 * 1024);
  command("erode 9 -7");
  EXPECT_EQ(rig.race->world.erosion_level, 0);

  command("no_arcade");
  EXPECT_TRUE(rig.c.no_arcade);
  EXPECT_TRUE(rig.posted.has("Arcade physics disabled"));

  std::string far(200, 'h');
  command("redirect " + far + "   ");
  EXPECT_EQ(rig.c.redirect, far.substr(0, 127));
  EXPECT_DOUBLE_EQ(rig.c.redirect_time, rig.c.now + 10);

  // The reset puts the connection's values back.
  net_drop_connection(rig.c);
  EXPECT_FALSE(rig.c.no_arcade);
  EXPECT_EQ(rig.race->laps.off_course_bias, 10.0);
  EXPECT_EQ(rig.race->laps.off_course_scale, 1.5);
  EXPECT_EQ(rig.race->world.knockout[3], 0);
}

TEST(NetReliable, RacingSendsStateGatesKeepAliveAndInfo) {
  ClientRig rig;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  // A Rider state every fourth tic, carrying the server's largest tic and ours.
  rig.tic(8);
  auto states = rig.net.of_kind(NET_C_RIDER_STATE);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].size(), 60u);
  EXPECT_EQ(word_at(states[0], 9), 9u);
  EXPECT_EQ(word_at(states[0], 13), 1000u);
  EXPECT_EQ(word_at(states[0], 17) % 4, 0u);
  // A gate passed: sub-message 21 with the index and its tic, once.
  laps_set_crossing(rig.race->laps, 2, 0, 1003);
  laps_set_gate_counter(rig.race->laps, 2, 1, nullptr);
  rig.tic(2);
  auto gates = rig.net.reliable_subs(NET_SUB_GATES);
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_EQ(reliable_body(gates[0]), le(9) + le(0) + le(1003));
  rig.send(srv::ack(reliable_seq(gates[0])));
  // The rider info changed in Bike Setup: sub-message 3, and the mark cleared.
  rig.info_due = true;
  rig.tic(2);  // queued by the racing sends, on the wire the tic after
  auto info = rig.net.reliable_subs(NET_SUB_INFO);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(reliable_body(info[0]), "KX250||||\n7\nMe");
  EXPECT_FALSE(rig.info_due);
  // A rider sends no keep-alive.
  rig.tic(128 * 6);
  EXPECT_TRUE(rig.net.reliable_subs(NET_SUB_PRESENCE).empty());

  // A spectator sends no states; a keep-alive at 5 s of GameClock, then every 10 s.
  ClientRig spectator;
  spectator.clock = 0;
  spectator.race_to(-1);
  EXPECT_EQ(spectator.c.riding, NET_NO_SLOT);
  spectator.net.clear();
  spectator.tic(128 * 4);
  EXPECT_TRUE(spectator.net.reliable_subs(NET_SUB_PRESENCE).empty());
  spectator.tic(128);
  EXPECT_TRUE(spectator.net.of_kind(NET_C_RIDER_STATE).empty());
  auto alive = spectator.net.reliable_subs(NET_SUB_PRESENCE);
  ASSERT_EQ(alive.size(), 1u);
  EXPECT_EQ(reliable_body(alive[0]), "Hello server, I'm still here!");
  spectator.send(srv::ack(reliable_seq(alive[0])));
  spectator.tic(128 * 9);
  EXPECT_EQ(spectator.net.reliable_count(NET_SUB_PRESENCE), 1u);
  spectator.tic(128 * 2);
  EXPECT_EQ(spectator.net.reliable_count(NET_SUB_PRESENCE), 2u);
}

struct FakeScript {
  std::vector<std::string> got;
  static void message(void* f, const char* text) { static_cast<FakeScript*>(f)->got.push_back(text); }
};

TEST(NetReliable, ScriptMessagesReachTheScriptAndItsBroadcastsGoOut) {
  ClientRig rig;
  FakeScript script;
  rig.c.script.context = &script;
  rig.c.script.message = FakeScript::message;
  rig.race_to(NET_STATE_RACING);
  rig.net.clear();
  rig.send(srv::reliable(0, NET_SUB_SCRIPT, "9 open the gate"));
  rig.send(srv::reliable(1, NET_SUB_SCRIPT, "8 another race"));
  rig.send(srv::reliable(2, NET_SUB_SCRIPT, "9"));
  EXPECT_EQ(script.got, std::vector<std::string>{"open the gate"});
  ASSERT_TRUE(net_script_broadcast(rig.c, ("lap " + std::string(200, 'z')).c_str()));
  rig.tic();
  auto out = rig.net.reliable_subs(NET_SUB_SCRIPT);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(reliable_body(out[0]), "9 lap " + std::string(124, 'z'));

  // A script broadcasting every tic while the server acknowledges nothing
  // fills the queue only up to its bound.
  int sent = 0;
  for (int i = 0; i < 2000; ++i) sent += net_script_broadcast(rig.c, "again");
  EXPECT_LT(rig.c.queue.size(), size_t(NET_SCRIPT_QUEUE_MAX) + 1);
  EXPECT_GT(sent, 100);
}

TEST(NetReliable, AScriptBroadcastsOnlyWhileRacing) {
  ClientRig rig;
  EXPECT_FALSE(net_script_broadcast(rig.c, "offline"));
  rig.race_to(NET_STATE_TRACK_LOADED);
  EXPECT_FALSE(net_script_broadcast(rig.c, "still loading"));
}

}  // namespace
