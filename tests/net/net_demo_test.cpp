// A race recorded while online keeps what the server sent: chat lines, the
// erode setting, erosion data, script messages and the remote riders' states
// all come back out of the demo file as its blocks.
#include <gtest/gtest.h>

#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "net_fixture.h"
#include "test_util.h"
#include "vfs/vfs.h"

namespace {

TEST(NetDemo, OnlineEventsGoIntoTheRecording) {
  ClientRig rig;
  TempDir dir;
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home/", dir / "game/");
  DemoRecorder rec;
  rig.c.recorder = &rec;
  rig.race_to(NET_STATE_RACING);
  rig.race->world.connected = true;
  rig.race->world.own_slot = 2;
  DemoHeader h;
  h.track = "tracks/claypit";
  h.riders = {DemoRider{"YZ250", "", "", "", "", "11", "Ann"}, DemoRider{"KX250", "", "", "", "", "7", "Me"}};
  const int slots[] = {0, 2};
  ASSERT_TRUE(demo_record_open(rec, vfs, DEMO_RECORDING, h, slots));

  const std::string erosion = std::string(1, '\x01') + std::string(16, '\x40');
  rig.send(srv::reliable(0, NET_SUB_CHAT, "Ann: hello"));
  rig.send(srv::reliable(1, NET_SUB_COMMAND, "erode 9 0"));    // -1 to 0: not recorded
  rig.send(srv::reliable(2, NET_SUB_COMMAND, "erode 9 600"));
  rig.send(srv::reliable(3, NET_SUB_EROSION, le(9) + erosion));
  rig.send(srv::reliable(4, NET_SUB_EROSION, le(8) + erosion));  // another race: recorded, not dug
  rig.send(srv::reliable(5, NET_SUB_SCRIPT, "9 flag up"));
  rig.send(srv::states(9, 1010, 0, 1, {{0, 2, 1008, 0x5a}}));
  demo_record_tic(rec, rig.race->world, true);
  demo_record_stop(rec, vfs, 0, 3, 1500);

  DemoReader r;
  std::string why;
  ASSERT_TRUE(demo_open(r, vfs, DEMO_RECORDING, &why)) << why;
  std::vector<std::pair<int, std::string>> blocks;
  DemoBlock b;
  bool state_seen = false;
  while (demo_block_next(r, b) == 1) {
    std::string payload(r.payload.begin(), r.payload.begin() + b.length);
    if (b.type == DEMO_BLOCK_STATES) {
      // Ordinal 0 (slot 0) at tic 1008 with the state the server sent.
      state_seen = state_seen || (payload.size() >= 44 && payload[0] == 0 && payload.substr(1, 4) == le(1008) &&
                                  uint8_t(payload[5]) == 0x5a);
      continue;
    }
    blocks.push_back({b.type, payload});
  }
  demo_close(r);
  std::vector<std::pair<int, std::string>> want = {{DEMO_BLOCK_CHAT, "Ann: hello"},
                                                   {DEMO_BLOCK_ERODE, "erode 600"},
                                                   {DEMO_BLOCK_EROSION, erosion},
                                                   {DEMO_BLOCK_EROSION, erosion},
                                                   {DEMO_BLOCK_SCRIPT, "flag up"}};
  EXPECT_EQ(blocks, want);
  EXPECT_TRUE(state_seen);
  vfs_shutdown(vfs);
}

}  // namespace
