// The reliable channel both ways (acknowledgements, order, duplicates, the
// half-second resend, the window), and what rides on it: chat relayed with
// the rider's name, gate crossings, erosion echoed, script messages, and
// files received into the server's folder.
#include "server_fixture.h"

#include <algorithm>

#include "bike/erosion_packet.h"

namespace {

struct Seated : ServerTest {
  TestRider ann{*this, 1, "Ann"}, bob{*this, 2, "Bob"};
  void SetUp() override {
    ServerOptions o = options();
    o.files_max = 40 << 20;
    open(o);
    ASSERT_TRUE(ann.join());
    ASSERT_TRUE(bob.join());
    run(1.1);
    ASSERT_TRUE(ann.announced(ann.replies()));
    ASSERT_TRUE(bob.announced(bob.replies()));
    ann.seat();
    bob.seat();
    run(0.01);
    read(ann);
    read(bob);
  }
  // Every reliable message to a rider, acknowledged.
  std::vector<ServerMessage> read(TestRider& r) {
    std::vector<ServerMessage> m = messages_in(r.replies());
    for (const ServerMessage& x : m) r.send(r.word(NET_C_RELIABLE_ACK, x.sequence));
    return m;
  }
  std::vector<std::string> texts(TestRider& r, uint8_t sub) {
    std::vector<std::string> out;
    for (const ServerMessage& m : read(r))
      if (m.sub == sub) out.push_back(m.text());
    return out;
  }
};

TEST_F(Seated, ReliablePacketsAreAcknowledgedEveryTimeAndHandledOnceInOrder) {
  // 2, 1, 0, then 0 again: four acknowledgements, three lines in order.
  ann.send(ann.reliable(2, NET_SUB_CHAT, {'c'}));
  ann.send(ann.reliable(1, NET_SUB_CHAT, {'b'}));
  ann.send(ann.reliable(0, NET_SUB_CHAT, {'a'}));
  ann.send(ann.reliable(0, NET_SUB_CHAT, {'a'}));
  // One far ahead is acknowledged but not held.
  ann.send(ann.reliable(3 + 64, NET_SUB_CHAT, {'z'}));
  std::vector<Datagram> acks = of_kind(ann.replies(), NET_S_RELIABLE_ACK);
  std::vector<std::vector<uint8_t>> expect = {{18, 2, 0, 0, 0}, {18, 1, 0, 0, 0}, {18, 0, 0, 0, 0}, {18, 0, 0, 0, 0},
                                              {18, 67, 0, 0, 0}};
  ASSERT_EQ(acks.size(), expect.size());
  for (size_t i = 0; i < acks.size(); ++i) EXPECT_EQ(acks[i].bytes, expect[i]);
  run(0.01);
  EXPECT_EQ(texts(bob, NET_SUB_CHAT), (std::vector<std::string>{"Ann: a", "Ann: b", "Ann: c"}));
  EXPECT_EQ(server->clients[ann.slot].expected, 3u);
  EXPECT_TRUE(server->clients[ann.slot].held.empty());
}

TEST_F(Seated, TheServersReliablePacketsGoAgainEveryHalfSecondUntilAcknowledged) {
  ann.say(NET_SUB_CHAT, "one");
  run(0.01);
  std::vector<ServerMessage> first = messages_in(bob.replies());
  ASSERT_EQ(first.size(), 1u);
  // Server Reliable: kind 17, sequence, sub-message kind, body.
  run(0.4);
  EXPECT_TRUE(messages_in(bob.replies()).empty());
  run(0.2);
  std::vector<ServerMessage> again = messages_in(bob.replies());
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].sequence, first[0].sequence);
  bob.send(bob.word(NET_C_RELIABLE_ACK, first[0].sequence));
  run(1.5);
  EXPECT_TRUE(messages_in(bob.replies()).empty());

  // Many at once: only the window's worth is on the wire, the rest follow
  // as acknowledgements make room, in order.
  for (int i = 0; i < 40; ++i) ann.say(NET_SUB_CHAT, "line " + std::to_string(i));
  run(0.01);
  std::vector<ServerMessage> wire = messages_in(bob.replies());
  ASSERT_EQ(wire.size(), size_t(SERVER_WINDOW));
  for (const ServerMessage& m : wire) bob.send(bob.word(NET_C_RELIABLE_ACK, m.sequence));
  run(0.01);
  std::vector<ServerMessage> rest = messages_in(bob.replies());
  ASSERT_EQ(rest.size(), 40u - SERVER_WINDOW);
  EXPECT_EQ(rest.back().text(), "Ann: line 39");
  EXPECT_EQ(rest.front().sequence, wire.back().sequence + 1);
}

TEST_F(Seated, ChatIsRelayedWithTheNameCleanedAndWithinABudget) {
  std::string raw = "hi\x01there\n";
  ann.send(ann.reliable(ann.sequence++, NET_SUB_CHAT, std::vector<uint8_t>(raw.begin(), raw.end())));
  run(0.01);
  EXPECT_EQ(texts(ann, NET_SUB_CHAT), std::vector<std::string>{"Ann: hi there "});
  EXPECT_EQ(texts(bob, NET_SUB_CHAT), std::vector<std::string>{"Ann: hi there "});
  EXPECT_TRUE(logged("chat Ann: hi there"));
  // A flood: what passes the budget is relayed, the rest counted.
  for (int i = 0; i < 400; ++i) ann.say(NET_SUB_CHAT, "spam");
  EXPECT_LE(server->clients[bob.slot].queue.size(), size_t(SERVER_RELAY_BURST) + 1);
  EXPECT_GE(server->stats.dropped_budget, 190u);
}

TEST_F(Seated, AClientWhoAcknowledgesNothingIsLetGoBeforeHisQueueGrowsPastItsBound) {
  // Ann chats as fast as her budget allows and keeps her slot (she
  // acknowledges); Bob takes nothing in.
  for (int second = 0; second < 40 && server->clients[bob.slot].phase != SERVER_FREE; ++second) {
    for (int i = 0; i < 40; ++i) ann.say(NET_SUB_CHAT, "x");
    read(ann);
    bob.send(bob.word(NET_C_TRACK_LOADED, bob.race_id));  // he is not silent
    run(1);
    EXPECT_LE(server->clients[bob.slot].queue.size(), size_t(SERVER_QUEUE_MAX));
  }
  EXPECT_EQ(server->clients[bob.slot].phase, SERVER_FREE);
  EXPECT_TRUE(logged("Bob) fell behind and was let go"));
  std::vector<Datagram> last = bob.replies();
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back().bytes, std::vector<uint8_t>{15});
  EXPECT_GE(server->clients[ann.slot].phase, SERVER_LOADED);
}

TEST_F(Seated, GateCrossingsAreCheckedAndGoToTheOthers) {
  run(11);
  read(ann);
  read(bob);
  auto report = [&](uint32_t race, uint32_t gate, uint32_t tic) {
    std::vector<uint8_t> body(12);
    net_put_u32(body.data(), race);
    net_put_u32(body.data() + 4, gate);
    net_put_u32(body.data() + 8, tic);
    ann.send(ann.reliable(ann.sequence++, NET_SUB_GATES, body));
  };
  uint32_t race = ann.race_id, start = uint32_t(server->announced.back().start_tic);
  report(race, 0, start + 100);
  report(race + 1, 1, start + 120);         // another race
  report(race, LAPS_CROSSINGS_MAX, start);  // past the crossing lists
  report(race, 1, 0x7fffffff);              // far in the future
  run(0.05);
  std::vector<ServerMessage> m = read(bob);
  std::vector<ServerMessage> gates;
  std::copy_if(m.begin(), m.end(), std::back_inserter(gates), [](const ServerMessage& x) { return x.sub == NET_SUB_GATES; });
  ASSERT_EQ(gates.size(), 1u);
  std::vector<uint8_t> body(20);
  net_put_u32(body.data(), race);
  net_put_u32(body.data() + 4, 1);
  net_put_u32(body.data() + 8, ann.slot);
  net_put_u32(body.data() + 12, 0);
  net_put_u32(body.data() + 16, start + 100);
  EXPECT_EQ(gates[0].body, body);
  EXPECT_EQ(laps_gate_counter(server->race.sim.session->laps, int(ann.slot)), 1);
  // Ann is not told her own crossing.
  for (const ServerMessage& x : read(ann)) EXPECT_NE(x.sub, NET_SUB_GATES);
}

TEST_F(Seated, ErosionIsEchoedToEveryoneAndScriptMessagesToTheOthers) {
  double extent = server_race_extent(server->race);
  ErosionSample samples[3];
  for (int i = 0; i < 3; ++i) samples[i] = ErosionSample{400.0 + i, 300.0, 0.5, 0.5, 2};
  uint8_t packet[EROSION_PACKET_MAX];
  size_t n = erosion_packet_write(samples, 3, extent, packet);
  ASSERT_GT(n, 0u);
  std::vector<uint8_t> body(4 + n);
  net_put_u32(body.data(), ann.race_id);
  std::copy(packet, packet + n, body.begin() + 4);
  ann.send(ann.reliable(ann.sequence++, NET_SUB_EROSION, body));
  std::vector<uint8_t> broken = body;
  broken.push_back(0);  // no whole number of samples
  ann.send(ann.reliable(ann.sequence++, NET_SUB_EROSION, broken));
  std::vector<uint8_t> stale = body;
  net_put_u32(stale.data(), ann.race_id + 5);
  ann.send(ann.reliable(ann.sequence++, NET_SUB_EROSION, stale));
  ann.say(NET_SUB_SCRIPT, std::to_string(ann.race_id) + " gate_open");
  ann.say(NET_SUB_SCRIPT, "99 wrong_race");
  run(0.01);
  for (TestRider* r : {&ann, &bob}) {
    std::vector<ServerMessage> m = read(*r);
    int erosion = 0, scripts = 0;
    for (const ServerMessage& x : m) {
      if (x.sub == NET_SUB_EROSION) {
        ++erosion;
        EXPECT_EQ(x.body, body);
      }
      if (x.sub == NET_SUB_SCRIPT) {
        ++scripts;
        EXPECT_EQ(x.text(), std::to_string(ann.race_id) + " gate_open");
      }
    }
    EXPECT_EQ(erosion, 1) << r->name;
    EXPECT_EQ(scripts, r == &bob ? 1 : 0) << r->name;
  }
  EXPECT_EQ(server->erosion.size(), 1u) << "kept for riders who load later";

  // A rider who comes later, while the others race, watches and is given the
  // ruts cut so far, a window at a time and in order, then the new ones.
  for (int i = 0; i < 40; ++i) ann.send(ann.reliable(ann.sequence++, NET_SUB_EROSION, body));
  run(11);
  int64_t tic = server_race_tic(server->race);
  ann.state(uint32_t(tic), uint32_t(tic));
  TestRider cal(*this, 3, "Cal");
  ASSERT_TRUE(cal.join());
  run(1.1);
  ASSERT_TRUE(cal.announced(cal.replies()));
  cal.seat();
  auto erosions = [&] {
    std::vector<ServerMessage> m = messages_in(cal.replies()), out;
    std::copy_if(m.begin(), m.end(), std::back_inserter(out), [](const ServerMessage& x) { return x.sub == NET_SUB_EROSION; });
    return out;
  };
  std::vector<ServerMessage> first = erosions();
  EXPECT_EQ(first.size(), size_t(SERVER_WINDOW) - 1) << "the erode command goes first";
  ann.send(ann.reliable(ann.sequence++, NET_SUB_EROSION, body));
  for (uint32_t q = 0; q < 64; ++q) cal.send(cal.word(NET_C_RELIABLE_ACK, q));
  run(0.01);
  std::vector<ServerMessage> rest = erosions();
  EXPECT_EQ(first.size() + rest.size(), 42u);
  for (const ServerMessage& m : rest) EXPECT_EQ(m.body, body);
}

TEST_F(Seated, FilesAreReceivedIntoTheFolderUnderTheNameRule) {
  auto send_file = [&](const std::string& name, const std::string& bytes, size_t piece = 256) {
    ann.say(NET_SUB_COMMAND, "sendfile");
    for (size_t at = 0; at < bytes.size(); at += piece) ann.say(NET_SUB_COMMAND, "sendpart -" + bytes.substr(at, piece));
    ann.say(NET_SUB_COMMAND, "namefile " + name);
  };
  std::string data(600, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  send_file("my_line.txt", data);
  run(0.01);
  EXPECT_EQ(texts(ann, NET_SUB_COMMAND), std::vector<std::string>{"sendready"});
  EXPECT_EQ(read_file(work / "files/my_line.txt"), data);
  // The same name again does not replace it.
  send_file("my_line.txt", "second");
  run(0.01);
  EXPECT_EQ(read_file(work / "files/my_line.txt"), data);
  EXPECT_EQ(read_file(work / "files/my_line.txt.1"), "second");
  // Names that break the rule are refused, and nothing is written.
  for (const char* bad : {"../escape", ".hidden", "a b", "x/y", ""}) send_file(bad, "nope");
  run(0.01);
  EXPECT_EQ(run_command("ls -A '" + work / "files" + "' | wc -l").out, "2\n");
  EXPECT_TRUE(logged("Filename may only contain"));
  // A file past 16 MB is stopped and discarded.
  read(ann);
  ann.say(NET_SUB_COMMAND, "sendfile");
  std::string piece(400, 'x');
  for (int i = 0; i < 16 * 1024 * 1024 / 400 + 2; ++i) {
    ann.say(NET_SUB_COMMAND, "sendpart -" + piece);
  }
  ann.say(NET_SUB_COMMAND, "namefile big.bin");
  run(0.01);
  std::vector<std::string> answers = texts(ann, NET_SUB_COMMAND);
  EXPECT_NE(std::find(answers.begin(), answers.end(), "senddenied"), answers.end());
  EXPECT_FALSE(file_exists(work / "files/big.bin"));
  EXPECT_TRUE(server->clients[ann.slot].file.bytes.empty());
}

}  // namespace
