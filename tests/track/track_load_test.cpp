// The track loader on small track folders: the order of its work, the
// riders it asks for, the race clock, a restart that keeps the files, and
// the failures that leave no track.
#include "track/track_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "test_util.h"
#include "track/track_list.h"
#include "vfs/vfs.h"

namespace {

struct Recorder {
  std::vector<std::string> steps;  // loading texts and hook calls in order
  std::vector<int> slots;          // riders asked for
  std::vector<SlotRider> riders;
  RaceClock clock;
  int resets = 0;
};

struct Loader : ::testing::Test {
  TempDir dir;
  Vfs vfs;
  TrackList tracks;
  TrackLoader loader;
  std::mt19937 random;
  Recorder rec;
  TrackLoadHooks hooks;

  void SetUp() override {
    // 5 x 5 flat terrains; the first with two starting gates and a name.
    for (const char* t : {"flat", "other"}) {
      std::string f = dir / (std::string("game/tracks/") + t + "/");
      write_file(f + "terrain.hf", t[0] == 'f' ? "1 2.0 0 0\n" : "1 2.0 0 1\n");
      write_file(f + "shading.ppm", "P6\n5 5\n255\n" + std::string(75, char(200)));
      write_file(f + "tileinfo", "name dirt\ntexture @dirt.png\naddtile\n");
      write_file(f + "tilemap", std::string(4, char(0)));
    }
    write_file(dir / "game/tracks/flat/desc", "Flat Out\n");
    write_file(dir / "game/tracks/flat/timing_gates",
               "startinggate:\n[2.0 0.0 2.0] 0.0\n[4.0 0.0 2.0] 0.0\n");
    write_file(dir / "game/tracks/broken/terrain.hf", "not a terrain\n");
    vfs_set_folders(vfs, dir / "home", dir / "game");
    vfs_file_list(vfs);
    tracks_scan(tracks, vfs, 0);
    random.seed(7);
    loader.random = &random;
    hooks.context = &rec;
    hooks.loading.context = &rec;
    hooks.loading.begin = [](void* c, const char* t) { static_cast<Recorder*>(c)->steps.push_back(t); };
    hooks.race_reset = [](void* c) {
      static_cast<Recorder*>(c)->steps.push_back("race reset");
      ++static_cast<Recorder*>(c)->resets;
    };
    hooks.add_rider = [](void* c, int slot, const SlotRider& r, const CurrentTrack&) {
      static_cast<Recorder*>(c)->slots.push_back(slot);
      static_cast<Recorder*>(c)->riders.push_back(r);
      return true;
    };
    // The particles' billboards are made while the list is still empty.
    hooks.particle_slots = [](void* c, CurrentTrack& t) {
      static_cast<Recorder*>(c)->steps.push_back(t.scenery.billboards.empty() ? "particle slots" : "late slots");
    };
    hooks.race_ready = [](void* c, const CurrentTrack&, const RaceClock& clock, const LineUpPlan&) {
      static_cast<Recorder*>(c)->clock = clock;
      static_cast<Recorder*>(c)->steps.push_back("race ready");
    };
  }
  void TearDown() override {
    if (loader.track.loaded) track_free(loader, hooks);
    vfs_shutdown(vfs);
  }
  bool load(const std::string& folder, const int* lineup, int laps = 3, int64_t limit = 0) {
    rec.steps.clear();
    rec.slots.clear();
    rec.riders.clear();
    TrackLoadRequest r;
    r.folder = folder;
    r.lineup = lineup;
    r.laps = laps;
    r.time_limit = limit;
    return track_load(loader, vfs, tracks, r, hooks);
  }
  int count(const std::string& step) const { return int(std::count(rec.steps.begin(), rec.steps.end(), step)); }
};

TEST_F(Loader, LoadsInOrderAndAsksForTheLineUpsRiders) {
  int lineup[LINEUP_SLOTS] = {};
  lineup[0] = LINEUP_ROBOT;
  lineup[3] = LINEUP_HUMAN;
  lineup[7] = LINEUP_HUMAN;  // only the first human counts
  lineup[9] = 1042;
  ASSERT_TRUE(load("tracks/flat", lineup));
  EXPECT_TRUE(loader.track.loaded);
  EXPECT_EQ(loader.track.display_name, "Flat Out");
  EXPECT_EQ(loader.track.terrain.size, 5);
  EXPECT_EQ(loader.track.gates.starting_gates.size(), 2u);
  std::vector<std::string> order = {"Resetting...", "race reset", "Scanning", "particle slots", "Loading flaggers",
                                    "Loading billboards",
                                    "Loading statues", "Loading map", "Analyzing lines", "Loading bikes", "race ready"};
  size_t at = 0;
  for (const std::string& step : order) {
    auto found = std::find(rec.steps.begin() + long(at), rec.steps.end(), step);
    ASSERT_NE(found, rec.steps.end()) << step;
    at = size_t(found - rec.steps.begin());
  }
  EXPECT_EQ(rec.slots, (std::vector<int>{0, 3, 9}));
  EXPECT_EQ(rec.riders[1].kind, SLOT_RIDER_HUMAN);
  EXPECT_EQ(rec.riders[0].kind, SLOT_RIDER_ROBOT);
  EXPECT_STREQ(robot_roster()[rec.riders[2].robot].number, "42");
  EXPECT_EQ(loader.viewed_slot, 3);
  // Laps and the halfway lap; the gate drops 13 to 15 s in.
  EXPECT_EQ(rec.clock.laps, 3);
  EXPECT_EQ(rec.clock.halfway_lap, 2);
  EXPECT_GE(rec.clock.start_tic, 13 * 128);
  EXPECT_LT(rec.clock.start_tic, 15 * 128);
  EXPECT_FALSE(rec.clock.time_trial);
  bool zero = true;
  for (uint8_t b : loader.track.hash) zero = zero && b == 0;
  EXPECT_FALSE(zero);
}

TEST_F(Loader, ARestartKeepsTheFilesAndAnotherTrackReadsAgain) {
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
  ASSERT_TRUE(load("tracks/flat", lineup));
  uint8_t hash[TRACK_HASH_SIZE];
  memcpy(hash, loader.track.hash, sizeof hash);
  ASSERT_TRUE(load("tracks/flat", lineup));
  EXPECT_EQ(count("Scanning"), 0);  // kept in place
  EXPECT_EQ(count("race reset"), 1);
  EXPECT_EQ(memcmp(hash, loader.track.hash, sizeof hash), 0);
  ASSERT_TRUE(load("tracks/other", lineup));
  EXPECT_EQ(count("Scanning"), 1);
  EXPECT_EQ(loader.track.folder, "tracks/other");
  EXPECT_NE(memcmp(hash, loader.track.hash, sizeof hash), 0);  // other files, other identity
}

TEST_F(Loader, TimedRacesAndTimeTrials) {
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
  ASSERT_TRUE(load("tracks/flat", lineup, 3, 60 * 128));
  EXPECT_EQ(rec.clock.laps, 1000000);
  EXPECT_EQ(rec.clock.halfway_lap, 1000000);
  EXPECT_EQ(rec.clock.time_limit, 60 * 128);
  ASSERT_TRUE(load("tracks/flat", nullptr, 1000));  // no line-up: the player alone against the clock
  EXPECT_TRUE(rec.clock.time_trial);
  EXPECT_EQ(rec.clock.first_tic, 300 * 128);
  EXPECT_EQ(rec.slots, (std::vector<int>{0}));
  EXPECT_EQ(rec.riders[0].kind, SLOT_RIDER_HUMAN);
}

// The renderer's side of a load: a new generation before the files are read
// and a purge after the riders, the decals read through the terrain, and
// shader terrain only where the lighting file asks for it.
TEST_F(Loader, AssetGenerationsDecalsAndShaderTerrain) {
  write_file(dir / "game/tracks/flat/decals", "[1 1] 0 2 1 @pad.png\n[3 3] 0.5 1 2 @ruts.png\n");
  write_file(dir / "game/tracks/other/lighting", "dynamic_lighting 1\n");
  vfs_shutdown(vfs);
  vfs_set_folders(vfs, dir / "home", dir / "game");
  vfs_file_list(vfs);
  hooks.assets_context = &rec;
  hooks.assets_begin = [](void* c) { static_cast<Recorder*>(c)->steps.push_back("assets begin"); };
  hooks.assets_purge = [](void* c) { static_cast<Recorder*>(c)->steps.push_back("assets purge"); };
  hooks.assets.context = &rec;
  hooks.assets.texture = [](void* c, const char* name, int flags) {
    static_cast<Recorder*>(c)->steps.push_back(std::string("texture ") + name);
    return uint32_t(flags & ASSET_TEXTURE_GROUND ? 7 : 9);
  };
  hooks.texture_method = TERRAIN_TEXTURE_COPY;
  hooks.shader_terrain = true;
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
  ASSERT_TRUE(load("tracks/flat", lineup));
  auto at = [&](const std::string& step) { return std::find(rec.steps.begin(), rec.steps.end(), step) - rec.steps.begin(); };
  EXPECT_LT(at("race reset"), at("assets begin"));
  EXPECT_LT(at("assets begin"), at("Scanning"));
  EXPECT_LT(at("Loading bikes"), at("assets purge"));
  EXPECT_LT(at("assets purge"), at("race ready"));
  const std::vector<Decal>* decals = scenery_terrain_decals(loader.track.terrain);
  ASSERT_NE(decals, nullptr);
  ASSERT_EQ(decals->size(), 2u);
  EXPECT_EQ((*decals)[1].name, "@ruts.png");
  EXPECT_EQ((*decals)[1].texture, 7u);  // asked for as a ground texture
  EXPECT_LT(at("texture @dirt.png"), at("texture @pad.png"));
  EXPECT_FALSE(loader.track.terrain.shader_drawing);  // the lighting file did not ask
  // A restart reads nothing: no new generation, but the purge still runs.
  ASSERT_TRUE(load("tracks/flat", lineup));
  EXPECT_EQ(count("assets begin"), 0);
  EXPECT_EQ(count("assets purge"), 1);
  ASSERT_TRUE(load("tracks/other", lineup));
  EXPECT_TRUE(loader.track.terrain.shader_drawing);
  EXPECT_EQ(scenery_terrain_decals(loader.track.terrain), nullptr);
}

TEST_F(Loader, UnknownTracksAndBrokenTerrainsLeaveNoTrack) {
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
  ASSERT_TRUE(load("tracks/flat", lineup));
  EXPECT_FALSE(load("tracks/nowhere", lineup));
  EXPECT_FALSE(loader.track.loaded);
  EXPECT_TRUE(rec.slots.empty());
  EXPECT_FALSE(load("tracks/broken", lineup));
  EXPECT_FALSE(loader.track.loaded);
  EXPECT_TRUE(rec.slots.empty());
  EXPECT_TRUE(load("tracks/flat", lineup));  // and a good one loads again after
}

}  // namespace

// The loader draws from the generator the program hands it (the program has
// one): the same state gives the same start, and the draws use it up.
TEST_F(Loader, DrawsFromTheGeneratorItIsGiven) {
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN, LINEUP_ROBOT, LINEUP_ROBOT};
  std::mt19937 before = random;
  ASSERT_TRUE(load("tracks/flat", lineup));
  int64_t first = rec.clock.start_tic;
  EXPECT_NE(random, before);
  random = before;
  ASSERT_TRUE(load("tracks/flat", lineup));
  EXPECT_EQ(rec.clock.start_tic, first);
}

// The track's script starts once the race is ready: "nofrills.js" when the
// folder has one, else "frills.js", else none; on a restart too.
TEST_F(Loader, StartsTheTracksScriptOnceTheRaceIsReady) {
  write_file(dir / "game/tracks/flat/frills.js", "// frills\n");
  write_file(dir / "game/tracks/other/frills.js", "// frills\n");
  write_file(dir / "game/tracks/other/nofrills.js", "// no frills\n");
  vfs_shutdown(vfs);
  vfs_set_folders(vfs, dir / "home", dir / "game");
  vfs_file_list(vfs);
  hooks.start_script = [](void* c, const char* name) {
    static_cast<Recorder*>(c)->steps.push_back(std::string("script ") + name);
  };
  int lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
  for (const char* folder : {"tracks/other", "tracks/flat", "tracks/flat"}) {
    ASSERT_TRUE(load(folder, lineup));
    ASSERT_GE(rec.steps.size(), 2u);
    EXPECT_EQ(rec.steps[rec.steps.size() - 2], "race ready") << folder;
    std::string expected = std::string("script @") + folder + (folder[7] == 'o' ? "/nofrills.js" : "/frills.js");
    EXPECT_EQ(rec.steps.back(), expected);
  }
  hooks.start_script = nullptr;
}
