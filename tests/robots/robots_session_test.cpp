// Robots in the race session on a flat square track with lines laid along
// its centre line: they stay at the gate until it drops, then ride round
// through the gates; a fallen robot turns to its path and any other rider
// to the best line; learning, their rides become lines.
#include "robots/robots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "bike/bike_spec.h"
#include "race/race_session.h"
#include "race/square_track.h"
#include "robots/line_bootstrap.h"
#include "test_util.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct RobotRace : ::testing::Test {
  TempDir dir;
  BikeRig rig;
  std::unique_ptr<CurrentTrack> track = std::make_unique<CurrentTrack>();
  std::unique_ptr<RaceSession> s = std::make_unique<RaceSession>();
  std::unique_ptr<Robots> robots = std::make_unique<Robots>();
  int64_t start_tic = 6 * 128;

  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir.path));
    square_track(*track);
    // Three starting gates before the first checkpoint, riders facing +x.
    for (int i = 0; i < 3; ++i) {
      StartGate g{};
      g.position[0] = 200;
      g.position[2] = float(296 + 4 * i);
      g.heading = float(-PI / 2);
      g.object = -1;
      track->gates.starting_gates.push_back(g);
    }
    race_session_init(*s, &rig.physics, &rig.shapes);
    robots_attach(*robots, *s);
    // No lines on file: the robots lay them along the checkpoints.
    robots_read_lines(*robots, rig.vfs, *track, 2);
    ASSERT_TRUE(robots->lines_loaded);
    robots->save = false;
    int laid = 0;
    for (const LineSlots& t : robots->lines.tables) laid += lines_used(t);
    ASSERT_GT(laid, 6);
  }
  void TearDown() override {
    race_session_reset(*s);
    terrain_free(track->terrain);
    bike_rig_close(rig);
  }
  void line_up(int count) {
    for (int slot = 0; slot < count; ++slot) {
      SlotRider r;
      r.kind = SLOT_RIDER_ROBOT;
      r.robot = robot_roster_find(20 + 20 * slot);  // a birch, an alder, a birch...
      r.bike = "crf250(2008)";
      ASSERT_NE(race_session_add_rider(*s, slot, r, *track), nullptr);
      robots_add(*robots, slot, r);
    }
    RaceClock clock;
    clock.laps = clock.lap_count = 5;
    clock.start_tic = start_tic;
    race_session_ready(*s, *track, clock);
    robots_race_ready(*robots);
  }
  BikeSim& bike(int slot) { return *s->world.slots[size_t(slot)].bike; }
  const dReal* frame(int slot) { return dBodyGetPosition(bike(slot).body[BIKE_FRAME]); }
};

TEST_F(RobotRace, RobotsWaitForTheGateThenRideRoundThroughTheGates) {
  line_up(3);
  double grid[3][2];
  for (int i = 0; i < 3; ++i) grid[i][0] = frame(i)[0], grid[i][1] = frame(i)[2];
  EXPECT_EQ(robots->pilots[0].personality, PILOT_BIRCH);
  EXPECT_EQ(robots->pilots[1].personality, PILOT_ALDER);
  while (s->world.tic < start_tic) {
    race_session_tic(*s);
    for (int i = 0; i < 3; ++i)
      ASSERT_LT(std::hypot(frame(i)[0] - grid[i][0], frame(i)[2] - grid[i][1]), 1.0) << "rider " << i << " at tic "
                                                                                     << s->world.tic;
  }
  // Away within a second of the drop. All the while the robots see the
  // riders around them where the bodies are: the shared read of a tic is
  // the one after its world step, and nothing moves a body after that.
  int looked = 0;  // tics the robots looked out for riders ahead (not while held at the gate)
  while (s->world.tic < start_tic + 128) {
    race_session_tic(*s);
    if (robots->traffic.steps != s->world.steps) continue;
    ++looked;
    for (int i = 0; i < 3; ++i) {
      const PilotTrafficRider& seen = robots->traffic.riders[size_t(i)];
      ASSERT_EQ(seen.bike, &bike(i));
      for (int k = 0; k < 3; ++k) ASSERT_EQ(seen.p[k], frame(i)[k]) << "rider " << i << " at tic " << s->world.tic;
    }
  }
  EXPECT_GT(looked, 64);
  for (int i = 0; i < 3; ++i) EXPECT_GT(bike_sim_speed(bike(i)), 10) << i;
  // Round the square: at least four gates in 40 s (about 1500 ft), every
  // path followed line by line.
  while (s->world.tic < start_tic + 40 * 128) race_session_tic(*s);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(laps_gate_counter(s->laps, i), 4) << i;
    EXPECT_GE(robots->pilots[i].picked, 3) << i;
    EXPECT_FALSE(bike_rig_broken(bike(i)));
  }
  // The lines they followed got runs.
  int runs = 0;
  for (const LineSlots& t : robots->lines.tables)
    for (const RidingLine& l : t) runs += l.runs;
  EXPECT_GT(runs, 0);
}

TEST_F(RobotRace, AFallenRiderTurnsToHisPathOrTheBestLine) {
  line_up(1);
  while (s->world.tic < start_tic + 3 * 128) race_session_tic(*s);
  double target[2];
  ASSERT_TRUE(s->world.assists.realign_target(s->world.assists.context, bike(0), target));
  const RobotPilot& p = robots->pilots[0];
  const LinePoint& c = p.path[size_t(p.cursor)];
  EXPECT_EQ(target[0], c.x);
  EXPECT_EQ(target[1], c.z);
  // Not a robot: a point on the best line of the stretch to his next gate,
  // ahead of him.
  robots->pilots[0].personality = PILOT_NONE;
  ASSERT_TRUE(s->world.assists.realign_target(s->world.assists.context, bike(0), target));
  double next[2];
  ASSERT_TRUE(race_session_next_gate(*s, 0, next));
  double to_target = std::hypot(target[0] - frame(0)[0], target[1] - frame(0)[2]);
  EXPECT_GT(to_target, 5);
  EXPECT_LT(to_target, 120);
  EXPECT_GT((target[0] - frame(0)[0]) * (next[0] - frame(0)[0]) + (target[1] - frame(0)[2]) * (next[1] - frame(0)[2]), 0);
  // Without lines the session falls back on the next gate.
  robots->lines_loaded = false;
  EXPECT_FALSE(robots_line_target(*robots, bike(0), target));
}

// A rider the auto pilot does not drive (here one ridden by a pilot of the
// test's own) has his path recorded: every line gate passed after two
// others offers a line.
RobotPilot own_pilot;
void own_drive(void* context, int slot, BikeSim& bike) {
  Robots& r = *static_cast<Robots*>(context);
  PilotRace race;
  race.world = &r.session->world;
  race.world_tic = r.session->world.tic;
  race.start_tic = r.session->world.start_tic;
  race.laps = &r.session->laps;
  race.lines = &r.lines;
  race.random = &r.session->world.random;
  pilot_step(own_pilot, slot, bike, race);
}

TEST_F(RobotRace, ARiderWhoIsNotARobotHasHisLinesRecorded) {
  line_up(1);
  own_pilot = robots->pilots[0];
  robots->pilots[0] = RobotPilot{};  // not a robot to the robots
  s->hooks.autopilot = own_drive;
  int before = 0;
  for (const LineSlots& t : robots->lines.tables) before += lines_used(t);
  while (s->world.tic < start_tic + 40 * 128) race_session_tic(*s);
  ASSERT_GE(laps_gate_counter(s->laps, 0), 3);
  int after = 0;
  for (size_t k = 0; k < robots->lines.tables.size(); ++k)
    for (const RidingLine& l : robots->lines.tables[k]) {
      if (l.points.empty()) continue;
      ++after;
      EXPECT_GT(l.time2, l.time1) << k;
      EXPECT_LE(l.points.size(), size_t(l.time2 / LINE_SAMPLE_TICS + 1)) << k;
    }
  // Lines from the grid end at line gate 1; one more for each gate after it.
  EXPECT_GE(after, before + laps_gate_counter(s->laps, 0) - 1);
}

}  // namespace
