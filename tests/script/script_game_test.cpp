// The script world over the game's own records: a small scenery (gate
// objects before the statues; particle and flagger billboards before the
// plain ones) and a race's lap timing, reached through a script.
#include <cmath>
#include <memory>

#include "race/race_session.h"
#include "script/script_game.h"
#include "script/script_poses.h"
#include "script_test_util.h"
#include "track/track_load.h"

namespace {

struct GameWorld : ::testing::Test {
  std::unique_ptr<CurrentTrack> track = std::make_unique<CurrentTrack>();
  std::unique_ptr<RaceSession> race = std::make_unique<RaceSession>();
  ScriptGame game;
  ScriptHost* host = new ScriptHost;
  Heard heard;

  void SetUp() override {
    track->loaded = true;
    Scenery& sc = track->scenery;
    scenery_begin(sc, SceneryHooks{});
    // Two gate objects, then three statues.
    scenery_add_object(sc, 0, 0, 0, 0, "@gate.jm", "@gate.png", "");
    scenery_add_object(sc, 1, 0, 0, 0, "@gate.jm", "@gate.png", "");
    sc.first_statue = int(sc.objects.size());
    scenery_add_object(sc, 10, 0, 10, 0, "@a.jm", "@t1.png", "");
    scenery_add_object(sc, 20, 0, 20, 0, "@b.jm", "@t2.png", "");
    scenery_add_object(sc, 30, 0, 30, 0, "@a.jm", "@t2.png", "");
    // Three particle slots and a flagger, then two plain billboards.
    for (int k = 0; k < 4; ++k) scenery_add_billboard(sc, 0, 0, 0, 1, 1, k == 3 ? "@flagger.png" : "");
    sc.first_plain_billboard = int(sc.billboards.size());
    scenery_add_billboard(sc, 5, 0, 5, 4, 0.5, "@tree.png");
    scenery_add_billboard(sc, 6, 0, 6, 2, 2, "#ff0000#@bush.png");
    // Lap timing: F = 2, N = 3; the third entry is timing gate 2.
    LapRace& laps = race->laps;
    laps.timing = true;
    laps.first_lap = 2, laps.normal_lap = 3;
    for (int entry : {0, 1, 100002, 3, 4}) {
      LapGate g;
      g.entry = entry;
      laps.gates.push_back(g);
    }
    game.track = track.get();
    game.race = race.get();
    host->world = script_game_world(game);
  }
  void TearDown() override {
    script_unload(*host);
    delete host;
  }
  void load(const std::string& text) {
    script_game_end(game);
    script_game_begin(game);
    ASSERT_TRUE(script_load_text(*host, "@test.js", text.data(), text.size()));
  }
  double number(const std::string& source) {
    Eval e = script_eval(*host, source);
    EXPECT_FALSE(e.threw) << source << ": " << e.text;
    return e.number;
  }
  Scenery& sc() { return track->scenery; }
};

// Script numbers count from the first statue and the first billboard after
// the flaggers; numbers past the end change nothing.
TEST_F(GameWorld, NumbersCountFromTheFirstObjectAfterTheFlaggers) {
  load("");
  EXPECT_EQ(number("lr.move_statue(0, 100, 2, 200, 4)"), 1);
  EXPECT_EQ(sc().objects[2].x, 100);
  EXPECT_EQ(sc().objects[2].y, 2);  // flat ground at 0, 2 above it
  EXPECT_EQ(sc().objects[2].turn_distance, 16) << "placed as a statue line with angle 4";
  EXPECT_EQ(number("lr.move_statue(3, 1, 1, 1, 0)"), 0);
  EXPECT_EQ(number("lr.move_billboard(0, 7, 3, 8)"), 1);
  EXPECT_EQ(sc().billboards[4].x, 7);
  EXPECT_EQ(sc().billboards[4].y, 3);
  EXPECT_EQ(number("lr.size_billboard(1, 9) + lr.size_billboard(2, 9)"), 1);
  EXPECT_EQ(sc().billboards[5].size, 9);
  EXPECT_EQ(number("lr.color_billboard(1, 0.5, 2, -1, 1)"), 1);
  const Billboard& b = sc().billboards[5];
  EXPECT_EQ(b.r, 128);
  EXPECT_EQ(b.g, 255);
  EXPECT_EQ(b.b, 0);
  EXPECT_EQ(b.a, 255);
  // Placed by hand: the orientation as given (rows), never turned to the viewer.
  EXPECT_EQ(number("lr.move_statue_absolute(2, 1, 50, 3, [0, 0, 1, 0, 1, 0, -1, 0, 0])"), 1);
  const SceneryObject& o = sc().objects[4];
  EXPECT_EQ(o.y, 50);
  EXPECT_EQ(o.height, 50);
  EXPECT_EQ(o.orientation[2], 1);
  EXPECT_EQ(o.orientation[6], -1);
  EXPECT_EQ(o.turn_distance, 0);
}

// find_statue by model and texture; a model no statue uses matches any, a
// texture nothing uses matches none. find_billboard likewise, with or
// without a colour.
TEST_F(GameWorld, FindsStatuesAndBillboardsByName) {
  load("");
  struct {
    const char* call;
    double expected;
  } rows[] = {
      {"lr.find_statue('@a.jm', '', 0)", 0},
      {"lr.find_statue('@a.jm', '', 1)", 2},
      {"lr.find_statue('@A.JM', 'null', 1)", 2},
      {"lr.find_statue('@zz.jm', '', 1)", 1},
      {"lr.find_statue('', '@t2.png', 0)", 1},
      {"lr.find_statue('@b.jm', '@t1.png', 0)", -1},
      {"lr.find_statue('', '@none.png', 0)", -1},
      {"lr.find_statue('', '', 3)", -1},
      {"lr.find_statue('@gate.jm', '', 0)", 0},  // the gate objects are not statues: any
      {"lr.find_billboard('@bush.png', 0)", 1},
      {"lr.find_billboard('#00ff00#@bush.png', 0)", 1},
      {"lr.find_billboard('', 1)", 1},
      {"lr.find_billboard('@none.png', 0)", -1},
      {"lr.find_billboard('@tree.png', 1)", -1},
  };
  for (auto& r : rows) EXPECT_EQ(number(r.call), r.expected) << r.call;
}

// What the script adds while loading belongs to its run: taken away when it
// ends, so that a restart on the kept track adds it once more, not twice.
TEST_F(GameWorld, WhatTheScriptAddsGoesWithIt) {
  const std::string text =
      "var s = lr.add_statue(1, 2, 3, 0, '@c.jm', '@t3.png', 0);"
      "var b = lr.add_billboard(1, 2, 3, 4, 0.5, '#ff8000#@sign.png');";
  for (int run = 0; run < 2; ++run) {
    load(text);
    EXPECT_EQ(number("s"), 3);
    EXPECT_EQ(number("b"), 2);
    ASSERT_EQ(sc().objects.size(), 6u);
    ASSERT_EQ(sc().billboards.size(), 7u);
    EXPECT_EQ(sc().billboard_sort.size(), 14u);
    const Billboard& b = sc().billboards[6];
    EXPECT_EQ(b.name, "@sign.png");
    EXPECT_EQ(b.r, 255);
    EXPECT_EQ(b.g, 128);
    EXPECT_EQ(b.b, 0);
    EXPECT_EQ(sc().objects[5].shape_name, "") << "a script's statue has no collision shape";
  }
  script_unload(*host);
  script_game_end(game);
  EXPECT_EQ(sc().objects.size(), 5u);
  EXPECT_EQ(sc().billboards.size(), 6u);
  EXPECT_EQ(sc().billboard_sort.size(), 12u);
}

// A skinned statue's pose: stored for the drawing (rotations as columns),
// one bone count per statue, from a pose sequence too.
TEST_F(GameWorld, PosesStatues) {
  load("");
  EXPECT_EQ(number("lr.pose_statue(1, 1, [4, 5, 6], [1, 2, 3], [1, 2, 3, 4, 5, 6, 7, 8, 9])"), 1);
  const SceneryObject& o = sc().objects[3];
  ASSERT_EQ(o.pose_bones, 1);
  EXPECT_EQ(o.pose_centres, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(o.pose_translations, (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(o.pose_rotations, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(number("lr.pose_statue(1, 2, [0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0], [])"), 0)
      << "another bone count";
  EXPECT_EQ(number("var q = lr.create_pose_sequence(2, 1);"
                   "lr.set_pose_sequence_frame(q, 1, 0, [10, 0, 0], [1, 0, 0, 0, 1, 0, 0, 0, 1]);"
                   "lr.pose_statue_from_sequence(1, q, 0.5)"),
            1);
  EXPECT_EQ(o.pose_translations[0], 5);
  EXPECT_EQ(number("lr.pose_statue_from_sequence(3, 0, 0.5)"), 0) << "no statue 3";
}

// Gate numbers through the race's lap timing: F = 2, N = 3.
TEST_F(GameWorld, GateNumbersFollowTheLapCycle) {
  load("");
  const int index[] = {0, 1, 2, 4, 5, 6, 7, -1};
  const int gate[] = {0, 1, 2, 4, 2, 3, 4, -1};
  for (size_t k = 0; k < std::size(index); ++k)
    EXPECT_EQ(number("lr.gate_from_timing_position(" + std::to_string(index[k]) + ")"), gate[k]) << index[k];
  race->laps.normal_lap = 0;  // a track without laps: nothing past the first
  race->laps.gates.resize(2);
  EXPECT_EQ(number("lr.gate_from_timing_position(1)"), 1);
  EXPECT_EQ(number("lr.gate_from_timing_position(2)"), -1);
  EXPECT_EQ(number("lr.gate_from_timing_position(100)"), -1);
  race->laps.timing = false;
  EXPECT_EQ(number("lr.gate_from_timing_position(0)"), -1);
  EXPECT_EQ(number("lr.get_first_lap_length() + lr.get_normal_lap_length()"), 0);
}

// A statue with a collision shape that moves is sorted into the race's
// collision grid again once the handler returns.
TEST_F(GameWorld, MovingAShapedStatueAsksForTheCollisionGrid) {
  load("");
  sc().objects[3].shape = 7;
  number("lr.move_statue(0, 1, 0, 1, 0)");
  EXPECT_FALSE(game.collision_moved) << "statue 0 has no shape";
  number("lr.move_statue(1, 1, 0, 1, 0)");
  EXPECT_TRUE(game.collision_moved);
  script_game_settle(game);
  EXPECT_FALSE(game.collision_moved);
}

}  // namespace
