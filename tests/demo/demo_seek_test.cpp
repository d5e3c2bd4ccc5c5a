// Seeking a watched demo by a second: the arithmetic of the rewind, the
// block it restarts from, the skip's 128 tics without roost, old row files
// by offset, the gate crossings forgotten with the results turned
// unofficial, and the cases where the keys do nothing.
#include <gtest/gtest.h>

#include "demo/demo_play.h"
#include "demo/demo_record.h"
#include "demo_fixture.h"
#include "race/lap_timing.h"
#include "race/race_control.h"

namespace {

struct Seek : ::testing::Test, DemoHome {
  DemoReader r;
  DemoRecorder rec;
  DemoHooks hooks;
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  std::unique_ptr<RaceControl> control = std::make_unique<RaceControl>();
  int tics_run = 0;
  std::vector<int> roost_seen;  // the roost frequency each tic ran with
  int standings = 0;

  // The race's tic as the seek sees it: the clock moves and the reader runs.
  static void tic(void* c) {
    Seek& s = *static_cast<Seek*>(c);
    s.world->tic += 1;
    s.roost_seen.push_back(s.world->roost_frequency);
    ++s.tics_run;
    demo_read_tic(s.r, *s.world, s.hooks);
  }
  void SetUp() override {
    hooks.context = this;
    hooks.tic = tic;
    hooks.standings = [](void* c) { ++static_cast<Seek*>(c)->standings; };
  }
  ~Seek() override {
    demo_close(r);
    vfs_close(rec.file);
  }
  void open(const std::string& bytes) {
    std::string why;
    ASSERT_TRUE(demo_open(r, vfs, put("demos/s.lrdemo", bytes), &why)) << why;
    while (demo_take_rider(r, r.placed)) {
    }
    demo_read_tic(r, *world, hooks);
  }
  void run_to(int64_t t) {
    while (world->tic < t) tic(this);
    tics_run = 0;
    roost_seen.clear();
  }
  bool seek(double seconds, bool accurate = false) {
    return demo_seek(r, rec, *world, *laps, *control, seconds, accurate, hooks);
  }
  std::vector<int64_t> tics(int slot) const { return held_tics(world->slots[size_t(slot)].history); }
};

// At tic 1000 the target is 871; reading restarts at the last block at or
// before 807 (tic 800, whose states begin at 788) and the race ends at 872.
TEST_F(Seek, RewindAtTic1000) {
  DemoBytes d(demo_header(2));
  d.race(2, 1200);
  open(d.bytes);
  run_to(1000);
  EXPECT_EQ(tics(1).back(), 1072);  // the first block more than 64 tics ahead
  ASSERT_TRUE(seek(-1));
  EXPECT_EQ(world->tic, 872);
  EXPECT_EQ(tics_run, 1);
  EXPECT_EQ(tics(0).front(), 788);
  EXPECT_EQ(tics(1).front(), 788);
  EXPECT_EQ(tics(1).back(), 944);  // read a second ahead of 871 again
  // Reading goes on from there as if never interrupted.
  run_to(1150);
  EXPECT_EQ(tics(0).back(), 1200);
  for (int age = 0; age < state_history_count(world->slots[0].history); ++age) {
    const StateHistoryEntry* e = state_history_entry(world->slots[0].history, age);
    EXPECT_EQ(tic_of(e->state), e->tic);
  }
}

// Near the start the rewind goes to tic 0 and replays one tic.
TEST_F(Seek, RewindNearTheStartGoesToTicZero) {
  DemoBytes d(demo_header(1));
  d.race(1, 400);
  open(d.bytes);
  run_to(50);
  ASSERT_TRUE(seek(-1));
  EXPECT_EQ(world->tic, 1);
  EXPECT_EQ(tics(0).front(), 0);
}

// The skip key runs the race 128 tics on, without roost, and puts the
// roost back; with old row files it jumps by offset unless asked to run.
TEST_F(Seek, SkipRuns128TicsWithoutRoost) {
  DemoBytes d(demo_header(1));
  d.race(1, 1200);
  open(d.bytes);
  run_to(300);
  world->roost_frequency = 70;
  ASSERT_TRUE(seek(+1));
  EXPECT_EQ(world->tic, 428);
  EXPECT_EQ(tics_run, 128);
  EXPECT_EQ(roost_seen, std::vector<int>(128, 0));
  EXPECT_EQ(world->roost_frequency, 70);
}

TEST_F(Seek, OldRowFilesSeekByOffset) {
  std::string bytes = "LR05 2 0 3 1700\ntracks/claypit\ncr125\n1\nkx125\n2\n";
  size_t header = bytes.size();
  for (int t = 0; t < 600; ++t)
    for (int rider = 0; rider < 2; ++rider) bytes += std::string(reinterpret_cast<const char*>(fake_state(rider, t).bytes), 39);
  open(bytes);
  run_to(300);
  ASSERT_TRUE(seek(-1));  // target 171
  EXPECT_EQ(world->tic, 172);
  EXPECT_EQ(tics(1).front(), 171);
  EXPECT_EQ(tics(1).back(), 180);  // 8 rows ahead of 172
  EXPECT_EQ(tic_of(world->slots[1].history.entry[world->slots[1].history.head].state), 180);
  ASSERT_TRUE(seek(+1));  // target 299, by offset
  EXPECT_EQ(world->tic, 300);
  EXPECT_EQ(tics(0).front(), 299);
  EXPECT_EQ(r.position, int64_t(header) + 2 * 39 * 309);  // rows 0 to 308 behind it
  tics_run = 0;
  ASSERT_TRUE(seek(+1, true));  // accurate: by running
  EXPECT_EQ(world->tic, 428);
  EXPECT_EQ(tics_run, 128);
  // Past the end of the file: nothing to read, the riders are gone.
  EXPECT_TRUE(seek(+10));
  EXPECT_EQ(world->tic, 428 + 1280);
  EXPECT_TRUE(tics(0).empty());
}

// Seeking back forgets the crossings from the target on; results that had
// become final are unofficial again and the standings are recomputed.
TEST_F(Seek, ARewindForgetsCrossingsAndUnsettlesTheResults) {
  DemoBytes d(demo_header(2));
  d.race(2, 1200);
  open(d.bytes);
  run_to(1000);
  laps->timing = true;
  laps->first_lap = 3;
  laps->normal_lap = 3;
  for (int k = 0; k < 3; ++k) laps_set_crossing(*laps, 0, k, 300 * (k + 1));  // 300, 600, 900
  laps->riders[0].gates = 3;
  laps_set_crossing(*laps, 1, 0, 500);
  laps->riders[1].gates = 1;
  control->results_final = true;
  ASSERT_TRUE(seek(-1));  // to 871
  EXPECT_EQ(laps_gate_counter(*laps, 0), 2);
  EXPECT_EQ(laps_crossing_tic(*laps, 0, 2), -1);
  EXPECT_EQ(laps_gate_counter(*laps, 1), 1);
  EXPECT_FALSE(control->results_final);
  EXPECT_EQ(standings, 1);

  // A rewind that takes no crossing leaves final results alone.
  control->results_final = true;
  run_to(1000);
  ASSERT_TRUE(seek(-1));
  EXPECT_TRUE(control->results_final);
  EXPECT_EQ(laps_gate_counter(*laps, 0), 2);
}

// The keys do nothing while recording, or while anyone rides here (racing
// against a demo), or with no demo open.
TEST_F(Seek, TheKeysDoNothingUnlessWatching) {
  EXPECT_FALSE(seek(-1));
  DemoBytes d(demo_header(1));
  d.race(1, 400);
  open(d.bytes);
  run_to(200);
  DemoHeader h;
  h.track = "tracks/claypit";
  ASSERT_TRUE(demo_record_open(rec, vfs, "@demos/r.lrdemo", h, nullptr));
  EXPECT_FALSE(seek(-1));
  EXPECT_FALSE(seek(+1));
  vfs_close(rec.file);
  rec.file = nullptr;
  world->slots[7].bike = std::make_unique<BikeSim>();  // ridden here
  world->slots[7].kind = SIM_LOCAL;
  EXPECT_FALSE(seek(-1));
  world->slots[7].kind = SIM_REMOTE;
  EXPECT_TRUE(seek(-1));
  world->slots[7].bike.reset();
  EXPECT_EQ(world->tic, 72);
}

}  // namespace
