// A file offered to the server from the home folder's "outgoing/": names
// refused, pieces of 256, 256 and 88 bytes a quarter second apart and the
// end text, an empty file, a refusal and a second offer; and the digest of
// the fixed shape files, which must be one the client knows.
#include <gtest/gtest.h>

#include "gamedata/bike_shapes.h"
#include "gamedata/gd_plan.h"
#include "net_fixture.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

struct TransferRig : ClientRig {
  TempDir home, game;
  Vfs vfs;
  TransferRig() {
    vfs_set_folders(vfs, home.path, game.path);
    c.vfs = &vfs;
  }
  ~TransferRig() { net_shutdown(c); }
  void file(const std::string& name, const std::string& data) { write_file(home / ("outgoing/" + name), data); }
  // The bodies of the distinct text commands sent, each acknowledged as it goes.
  std::vector<std::string> commands;
  void run(double seconds) {
    double until = clock + seconds;
    while (clock < until) {
      tic();
      for (const Bytes& b : net.reliable_subs(NET_SUB_COMMAND)) {
        if (!c.queue.empty() && reliable_seq(b) == c.queue.front().sequence) {
          commands.push_back(reliable_body(b));
          deliver(srv::ack(reliable_seq(b)));
        }
      }
      net.clear();
    }
  }
};

TEST(NetTransfer, AFileGoesInPiecesThenItsName) {
  TransferRig rig;
  std::string data;
  for (int i = 0; i < 600; ++i) data += char(i * 7);
  rig.file("lap.txt", data);
  rig.race_to(NET_STATE_RACING);
  net_offer_file(rig.c, "  lap.txt");
  EXPECT_TRUE(rig.posted.has("Sending file"));
  rig.run(1);
  // Only the offer until the server is ready.
  ASSERT_EQ(rig.commands, std::vector<std::string>{"sendfile"});
  rig.send(srv::reliable(0, NET_SUB_COMMAND, "sendready"));
  rig.run(1.2);
  ASSERT_EQ(rig.commands.size(), 5u);
  EXPECT_EQ(rig.commands[1], "sendpart -" + data.substr(0, 256));
  EXPECT_EQ(rig.commands[2], "sendpart -" + data.substr(256, 256));
  EXPECT_EQ(rig.commands[3], "sendpart -" + data.substr(512, 88));
  EXPECT_EQ(rig.commands[4], "namefile lap.txt");
  EXPECT_EQ(rig.c.transfer.file, nullptr);
}

TEST(NetTransfer, PiecesComeAQuarterSecondApart) {
  TransferRig rig;
  rig.file("big.bin", std::string(2000, 'b'));
  rig.race_to(NET_STATE_RACING);
  rig.c.transfer.ready = true;  // left from an earlier transfer: no new "sendready" needed
  net_offer_file(rig.c, "big.bin");
  std::vector<double> queued;
  size_t seen = 0;
  for (int i = 0; i < 128; ++i) {
    rig.tic();
    if (rig.c.out_sequence != seen) queued.push_back(rig.clock), seen = rig.c.out_sequence;
    if (!rig.c.queue.empty()) rig.send(srv::ack(rig.c.queue.front().sequence));
  }
  // The offer, then a piece every 0.25 s.
  ASSERT_GE(queued.size(), 4u);
  for (size_t i = 2; i < queued.size(); ++i) EXPECT_NEAR(queued[i] - queued[i - 1], 0.25 + 1.0 / 128, 1.0 / 128) << i;
}

TEST(NetTransfer, AnEmptyFileSendsItsNameAtOnce) {
  TransferRig rig;
  rig.file("empty", "");
  rig.race_to(NET_STATE_RACING);
  net_offer_file(rig.c, "empty");
  rig.send(srv::reliable(0, NET_SUB_COMMAND, "sendready"));
  rig.run(1);
  EXPECT_EQ(rig.commands, (std::vector<std::string>{"sendfile", "namefile empty"}));
}

TEST(NetTransfer, BadNamesMissingFilesRefusalsAndASecondOffer) {
  TransferRig rig;
  rig.race_to(NET_STATE_RACING);
  for (const char* bad : {"../config", "a b", "x/y", "semi;colon"}) {
    rig.posted.lines.clear();
    net_offer_file(rig.c, bad);
    EXPECT_TRUE(rig.posted.has("Filename may only contain alphanumeric characters, '_' or '.'")) << bad;
  }
  net_offer_file(rig.c, std::string(1014, 'n').c_str());
  EXPECT_TRUE(rig.posted.has("Filename too long"));
  net_offer_file(rig.c, "absent.txt");
  EXPECT_TRUE(rig.posted.has("Can't open file"));
  EXPECT_TRUE(rig.c.transfer.end_text.empty());
  rig.run(1);
  EXPECT_TRUE(rig.commands.empty());

  // Refused: nothing stays open.
  rig.file("one", std::string(600, '1'));
  net_offer_file(rig.c, "one");
  rig.send(srv::reliable(0, NET_SUB_COMMAND, "senddenied"));
  EXPECT_TRUE(rig.posted.has("Send file denied"));
  EXPECT_EQ(rig.c.transfer.file, nullptr);
  EXPECT_FALSE(rig.c.transfer.ready);

  // A second offer stops the first: its remaining pieces and name never go.
  rig.file("two", "second");
  rig.commands.clear();
  net_offer_file(rig.c, "one");
  rig.send(srv::reliable(1, NET_SUB_COMMAND, "sendready"));
  rig.run(0.3);
  net_offer_file(rig.c, "two");
  EXPECT_TRUE(rig.posted.has("Stopping previous transfer"));
  rig.run(2);
  ASSERT_GE(rig.commands.size(), 3u);
  EXPECT_EQ(rig.commands[rig.commands.size() - 2], "sendpart -second");
  EXPECT_EQ(rig.commands.back(), "namefile two");
  for (const std::string& c : rig.commands) EXPECT_NE(c, "namefile one");
  EXPECT_LT(std::count(rig.commands.begin(), rig.commands.end(), "sendpart -" + std::string(256, '1')), 3);
}

TEST(NetFixedFiles, TheGeneratedShapesHaveAKnownDigest) {
  // A change to the generator's bike or rider shapes changes this digest:
  // add the new one to the client's list (clients with other shapes must
  // not race together).
  TempDir dir;
  GdPlan plan;
  gd_bike_shapes_plan(plan, "");
  ASSERT_TRUE(gd_plan_write(plan, dir.path));
  Vfs vfs;
  vfs_set_folders(vfs, "", dir.path);
  uint8_t digest[NET_DIGEST_SIZE];
  ASSERT_TRUE(net_fixed_files_digest(vfs, digest));
  EXPECT_TRUE(net_fixed_digest_known(digest)) << track_hash_hex(digest);
  NetClient c;
  net_fixed_files_check(c, vfs);
  EXPECT_TRUE(c.fixed_files_ok);
  // One byte more in one shape file and the client refuses to connect.
  write_file(dir / "generic_rider.shp", read_file(dir / "generic_rider.shp") + " ");
  net_fixed_files_check(c, vfs);
  EXPECT_FALSE(c.fixed_files_ok);
  // A missing file too.
  TempDir empty;
  Vfs none;
  vfs_set_folders(none, "", empty.path);
  EXPECT_FALSE(net_fixed_files_digest(none, digest));
}

}  // namespace
