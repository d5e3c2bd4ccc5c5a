// Every generated track's script in a headless race of robots: it loads
// without an error, puts up its lap board and crowd, sounds off at the gate
// drop and the last lap, and the crowd cheers while a robot is in the air
// over the biggest double.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/messages.h"
#include "sim_race.h"
#include "test_util.h"

namespace {

TEST(GeneratedScripts, EveryTracksScriptRunsItsRace) {
  TempDir dir;
  ASSERT_TRUE(generated_game(LR_GAMEDATA_BIN, dir / "game"));
  std::vector<std::string> lines;
  message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &lines);
  log_set_listener([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &lines);
  auto count = [&](const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  };
  SimRace& s = *new SimRace;
  vfs_set_folders(s.vfs, dir / "home", dir / "game");
  ASSERT_TRUE(sim_race_open(s, true));
  s.robots->save = false;
  ASSERT_GE(s.tracks.tracks.size(), 2u);
  std::vector<std::string> folders;
  for (const TrackInfo& t : s.tracks.tracks) folders.push_back(t.folder);
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    lines.clear();
    SimRaceRequest q;
    q.track = folder;
    q.riders = 3;
    q.laps = 2;
    ASSERT_TRUE(sim_race_load(s, q));
    ASSERT_TRUE(script_running(*s.script));
    const Scenery& sc = s.loader.track.scenery;
    size_t first = s.script_game.billboards_before;
    ASSERT_EQ(sc.billboards.size(), first + 2);
    EXPECT_EQ(sc.billboards[first].name, "@scenery/lapboard.seq");
    EXPECT_EQ(sc.billboards[first + 1].name, "@scenery/crowd.png");
    const Billboard& crowd = sc.billboards[first + 1];
    const SimWorld& w = s.session->world;
    const LapRace& laps = s.session->laps;
    bool cheered = false;
    auto leader_laps = [&] { return laps.order_count ? laps_completed(laps, laps.order[0].slot) : 0; };
    while (leader_laps() < 1 && w.tic < w.start_tic + 400 * 128) {
      race_session_tic(*s.session);
      cheered = cheered || crowd.b < 255;
    }
    for (int t = 0; t < 4; ++t) race_session_tic(*s.session);
    ASSERT_EQ(leader_laps(), 1);
    EXPECT_TRUE(cheered) << "a robot flew over the biggest double";
    EXPECT_EQ(count(": the gate is down"), 1);
    EXPECT_EQ(count("White flag: last lap"), 1);
    EXPECT_EQ(count("javascript error"), 0);
  }
  sim_race_close(s);
  delete &s;
  message_set_sink(nullptr, nullptr);
  log_set_listener(nullptr, nullptr);
}

}  // namespace
