// The time trial's lap files: each lap recorded into lastlap, kept as
// fastlap when it beats the ghost (or when there is none), the fastest lap
// back as a ghost rider shifted to the lap's start, and the line the rider
// stands on when a lap begins not taken for a lap.
#include "demo/demo_time_trial.h"

#include <gtest/gtest.h>

#include "bike/bike_spec.h"
#include "bikerig/bike_rig.h"
#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "demo_fixture.h"
#include "race/lap_timing.h"

namespace {

struct TimeTrial : ::testing::Test, DemoHome {
  BikeRig rig;
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  DemoRecorder rec;
  DemoReader ghost;
  DemoTimeTrial tt;
  DemoStart race;
  DemoHooks hooks;
  std::vector<DemoRider> riders = std::vector<DemoRider>(SIM_SLOTS);

  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir / "rig"));
    world->physics = &rig.physics;
    world->shapes = &rig.shapes;
    world->terrain = &rig.terrain;
    ASSERT_TRUE(sim_slot_add(*world, 0, bike_catalogue_lookup("cr125"), SIM_LOCAL, false));
    laps->timing = true;
    laps->first_lap = 6;
    laps->normal_lap = 6;
    riders[0] = DemoRider{"cr125", "", "", "", "", "7", "Ann"};
    race.track = "tracks/flat";
    race.lap_count = 1000;
    race.start_tic = 1700;
    race.time_trial = true;
    race.riders = riders.data();
    hooks.context = this;
    hooks.add_ghost = [](void* c, int slot, const DemoRider& r) {
      TimeTrial& t = *static_cast<TimeTrial*>(c);
      return sim_slot_add(*t.world, slot, bike_catalogue_lookup(r.bike.c_str()), SIM_REMOTE, false) != nullptr;
    };
    world->tic = 300 * 128;
    ASSERT_TRUE(demo_record_start(rec, vfs, *world, race));
  }
  void TearDown() override {
    demo_close(ghost);
    vfs_close(rec.file);
    sim_world_clear(*world);
    bike_rig_close(rig);
  }
  // The lap goes on for some tics, recorded.
  void ride(int tics) {
    for (int i = 0; i < tics; ++i) {
      world->tic += 1;
      demo_record_tic(rec, *world, false);
    }
  }
  void lap_ends(int player_gates, int ghost_gates) {
    laps_set_gate_counter(*laps, 0, player_gates, world->slots[0].bike.get());
    if (world->slots[1].bike) laps_set_gate_counter(*laps, 1, ghost_gates, world->slots[1].bike.get());
    demo_time_trial_lap(tt, rec, ghost, vfs, *world, *laps, race, hooks);
  }
  std::string last() const { return read_file(home("tracks/flat/lastlap.lrdemo")); }
  std::string fast() const { return read_file(home("tracks/flat/fastlap.lrdemo")); }
};

TEST_F(TimeTrial, TheFastestLapIsKeptAndRidesAsTheGhost) {
  // The first lap: no fastlap yet, so it is kept.
  ride(200);
  lap_ends(6, -1);
  std::string first = fast();
  ASSERT_NE(first, "<missing>");
  EXPECT_EQ(first.rfind("LR06 1 0 1000 1700\ntracks/flat\ncr125||||\n7\nAnn\n\n", 0), 0u) << first.substr(0, 60);
  EXPECT_GT(first.size(), size_t(200 / 4) * DEMO_ENTRY_SIZE);
  // The ghost rides from slot 1, both at the line; the next lap is recording.
  ASSERT_TRUE(demo_playing(ghost));
  EXPECT_EQ(ghost.slot_of[0], 1);
  ASSERT_TRUE(world->slots[1].bike);
  EXPECT_EQ(world->slots[1].kind, SIM_REMOTE);
  EXPECT_TRUE(demo_is_ghost(ghost, 1));
  EXPECT_FALSE(demo_is_ghost(ghost, 0));
  EXPECT_EQ(laps_gate_counter(*laps, 0), 5);
  EXPECT_EQ(laps_gate_counter(*laps, 1), 5);
  EXPECT_EQ(tt.lap_start, 5);
  EXPECT_EQ(rec.path, "@tracks/flat/lastlap.lrdemo");
  // Its first recorded tic plays now.
  demo_read_tic(ghost, *world, hooks);
  EXPECT_EQ(held_tics(world->slots[1].history).front(), world->tic);

  // A lap that does not beat the ghost leaves fastlap alone...
  ride(300);
  lap_ends(12, 12);
  EXPECT_EQ(fast(), first);
  // ... one that does replaces it with itself, 100 tics long.
  ride(100);
  lap_ends(12, 11);
  std::string second = fast();
  EXPECT_NE(second, first);
  EXPECT_LT(second.size(), first.size() * 3 / 4);
  // lastlap is the lap being recorded now: its header and first state alone.
  EXPECT_LT(last().size(), second.size());
}

// A time trial begins with a run-up to the line and no ghost: crossing it
// keeps the fastest lap from an earlier attempt, which then rides along.
TEST_F(TimeTrial, TheRunUpKeepsTheFastestLapFromBefore) {
  ride(200);
  lap_ends(6, -1);
  std::string kept = fast();
  ASSERT_NE(kept, "<missing>");
  // A new attempt: the race ends, the ghost goes, the run-up is recorded.
  demo_close(ghost);
  demo_end_race(rec, vfs, *world, *laps, race);
  ASSERT_FALSE(world->slots[1].bike);
  ASSERT_TRUE(demo_record_start(rec, vfs, *world, race));
  tt.lap_start = 3;
  ride(40);
  lap_ends(6, -1);
  EXPECT_EQ(fast(), kept);
  ASSERT_TRUE(demo_playing(ghost));
  EXPECT_TRUE(demo_is_ghost(ghost, 1));
}

// The line a lap starts on is a lap's end for the gate test; a lap only
// counts once the rider has been round.
TEST_F(TimeTrial, ALapEndsOnlyAfterTheRiderHasBeenRound) {
  struct Case {
    int start, gates;
    bool ended;
  } cases[] = {
      {3, 4, false},   // the run-up: 3 to 4
      {3, 6, true},    // the run-up over the line ends the first lap
      {5, 6, false},   // back over the line at once after a lap
      {5, 12, true},   // round again
      {5, 11, false},  // not yet
      {5, 18, true},   // a lap more (gates skipped)
  };
  for (const Case& c : cases) {
    tt.lap_start = c.start;
    laps_set_gate_counter(*laps, 0, c.gates, nullptr);
    EXPECT_EQ(demo_time_trial_lap_ended(tt, *laps, 0), c.ended) << c.start << " " << c.gates;
  }
}

}  // namespace

// The fastest lap is copied over only once the copy is whole: on a full
// disk the one kept before stays.
TEST(DemoCopy, AFailedCopyKeepsTheTarget) {
  TempDir dir;
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home", dir / "game");
  std::string lap(8192, 'x'), kept = "the fastest lap so far";
  write_file(dir / "home/tracks/t/lastlap.lrdemo", lap);
  write_file(dir / "home/tracks/t/fastlap.lrdemo", kept);
  {
    FileSizeLimit limit(4096);
    EXPECT_FALSE(demo_copy_file(vfs, "@tracks/t/lastlap.lrdemo", "@tracks/t/fastlap.lrdemo"));
  }
  EXPECT_EQ(read_file(dir / "home/tracks/t/fastlap.lrdemo"), kept);
  EXPECT_FALSE(file_exists(dir / "home/tracks/t/fastlap.lrdemo.new"));
  EXPECT_TRUE(demo_copy_file(vfs, "@tracks/t/lastlap.lrdemo", "@tracks/t/fastlap.lrdemo"));
  EXPECT_EQ(read_file(dir / "home/tracks/t/fastlap.lrdemo"), lap);
  EXPECT_FALSE(demo_copy_file(vfs, "@tracks/t/missing.lrdemo", "@tracks/t/fastlap.lrdemo"));
  vfs_shutdown(vfs);
}
