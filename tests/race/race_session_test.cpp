// The race session as the game and lr-sim drive it: the line-up's riders
// built with the kind, bike, tuning and name the game gives them; the tic's
// gate test and standings; the plug-ins reached with their own contexts;
// the player's clutch eased in from the bike's own engagement; the time
// trial's restart.
#include "race/race_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bike/bike_spec.h"
#include "bike/setup.h"
#include "physics_messages.h"
#include "platform/tic.h"
#include "race/race_start.h"
#include "race/square_track.h"
#include "test_util.h"

namespace {

struct Session : ::testing::Test {
  TempDir dir;
  BikeRig rig;
  std::unique_ptr<CurrentTrack> track = std::make_unique<CurrentTrack>();
  std::unique_ptr<RaceSession> s = std::make_unique<RaceSession>();
  ::Setup player, robots;

  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir.path));
    square_track(*track);
    race_session_init(*s, &rig.physics, &rig.shapes);
    setup_defaults(player);
    setup_read(player, "bike", "kx125");
    setup_read(player, "number", "7");
    setup_read(player, "name", "Ann");
    setup_defaults(robots);
    setup_read(robots, "bike", "cr125");
    s->player_setup = &player;
  }
  void TearDown() override {
    race_session_reset(*s);
    terrain_free(track->terrain);
    bike_rig_close(rig);
  }
  BikeSim* add(int slot, int kind, int robot = -1, const char* bike = "") {
    SlotRider r;
    r.kind = kind;
    r.robot = robot;
    r.bike = bike;
    return race_session_add_rider(*s, slot, r, *track);
  }
  void ready(int64_t start_tic = 10) {
    RaceClock clock;
    clock.laps = clock.lap_count = 2;
    clock.start_tic = start_tic;
    race_session_ready(*s, *track, clock);
  }
  const SimSlot& slot(int i) const { return s->world.slots[size_t(i)]; }
};

TEST_F(Session, TheLineUpsRidersAreBuiltAsTheGameBuildsThem) {
  int roster = robot_roster_find(42);
  ASSERT_GE(roster, 0);
  ASSERT_TRUE(add(0, SLOT_RIDER_HUMAN));
  ASSERT_TRUE(add(1, SLOT_RIDER_ROBOT, roster, "yz125"));
  ASSERT_TRUE(add(2, SLOT_RIDER_ROBOT));  // the plain robot
  ASSERT_TRUE(add(3, SLOT_RIDER_REMOTE));
  ASSERT_TRUE(add(4, SLOT_RIDER_DEMO));
  EXPECT_FALSE(add(SIM_SLOTS, SLOT_RIDER_ROBOT));

  struct Row {
    int slot, kind;
    const char* bike;
    const char* number;
    const char* name;
  };
  const Row rows[] = {
      {0, SIM_LOCAL, "kx125", "7", "Ann"},
      {1, SIM_ROBOT, "yz125", "42", "Roborider"},
      {2, SIM_ROBOT, "rm125", "", "Roborider"},
      {3, SIM_REMOTE, "rm125", "", ""},
      {4, SIM_REMOTE, "rm125", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    ASSERT_TRUE(slot(r.slot).bike);
    EXPECT_EQ(slot(r.slot).kind, r.kind);
    EXPECT_STREQ(slot(r.slot).bike->model->name, r.bike);
    EXPECT_EQ(s->control.entrants[r.slot].bike, r.bike);
    EXPECT_EQ(s->control.entrants[r.slot].number, r.number);
    EXPECT_EQ(s->control.entrants[r.slot].name, r.name);
  }
  // The player rides his setup (stability 100: mostly the lean-rate
  // steering); robots ride their bike's own tuning (direct steering).
  EXPECT_DOUBLE_EQ(slot(0).bike->params.direct_steering, 0.125);
  EXPECT_DOUBLE_EQ(slot(1).bike->params.direct_steering, 1);
  // Everyone stands on the grid, on the ground.
  for (int i = 0; i < 5; ++i) {
    const dReal* p = dBodyGetPosition(slot(i).bike->body[BIKE_FRAME]);
    SimGridPlace g = sim_grid_place(&track->gates, track->terrain.extent, i);
    EXPECT_NEAR(p[0], g.x, 1e-6);
    EXPECT_NEAR(p[2], g.z, 1e-6);
  }

  // A tool may give every robot one setup: its bike and its tuning.
  s->robot_setup = &robots;
  ASSERT_TRUE(add(1, SLOT_RIDER_ROBOT, roster, "yz125"));
  EXPECT_STREQ(slot(1).bike->model->name, "cr125");
  EXPECT_DOUBLE_EQ(slot(1).bike->params.direct_steering, 0.125);

  // The kinds are the simulation's: one conversion from the line-up.
  const int kinds[][2] = {{SLOT_RIDER_HUMAN, SIM_LOCAL},   {SLOT_RIDER_ROBOT, SIM_ROBOT},
                          {SLOT_RIDER_REMOTE, SIM_REMOTE}, {SLOT_RIDER_DEMO, SIM_REMOTE},
                          {SLOT_RIDER_NONE, SIM_REMOTE}};
  for (const auto& k : kinds) {
    SlotRider r;
    r.kind = k[0];
    EXPECT_EQ(race_slot_kind(r), k[1]) << k[0];
  }
}

// What the plug-ins saw.
struct Seen {
  std::vector<int> autopilot;  // slots
  std::vector<int> passed;     // sequence indices
  int recorded = 0, read = 0, lines = 0;
};

TEST_F(Session, EveryTicTimesTheRidersAndReachesThePlugInsWithTheirOwnContexts) {
  Seen robots_seen, demo_seen;
  RaceSessionHooks& h = s->hooks;
  h.robots = &robots_seen;
  h.autopilot = [](void* c, int slot, BikeSim&) { static_cast<Seen*>(c)->autopilot.push_back(slot); };
  h.line_recorder = [](void* c, int, BikeSim&) { ++static_cast<Seen*>(c)->lines; };
  h.gate_passed = [](void* c, int, int index, int64_t) { static_cast<Seen*>(c)->passed.push_back(index); };
  h.demo = &demo_seen;
  h.demo_record = [](void* c) { ++static_cast<Seen*>(c)->recorded; };
  h.demo_read = [](void* c) { ++static_cast<Seen*>(c)->read; };
  ASSERT_TRUE(add(0, SLOT_RIDER_HUMAN));
  BikeSim* robot = add(1, SLOT_RIDER_ROBOT, -1, "rm125");
  ASSERT_TRUE(robot);
  ready();
  ASSERT_TRUE(s->laps.timing);
  EXPECT_EQ(s->laps.order_count, 2);  // the standings were taken

  // A fallen rider turns towards his next gate.
  double target[2];
  ASSERT_TRUE(s->world.assists.realign_target);
  ASSERT_TRUE(s->world.assists.realign_target(s->world.assists.context, *robot, target));
  EXPECT_DOUBLE_EQ(target[0], 300);
  EXPECT_DOUBLE_EQ(target[1], 300);
  ASSERT_TRUE(s->world.assists.finish_check);

  // The robot is put on the first gate: the next tic times it.
  const dReal* p = dBodyGetPosition(robot->body[BIKE_FRAME]);
  bike_sim_move(*robot, 300 - p[0], 0, 300 - p[2]);
  race_session_tic(*s);
  EXPECT_EQ(robots_seen.autopilot, std::vector<int>{1});  // robots only
  EXPECT_EQ(robots_seen.lines, 2);
  EXPECT_EQ(robots_seen.passed, std::vector<int>{0});
  EXPECT_EQ(demo_seen.recorded, 1);
  EXPECT_EQ(demo_seen.read, 1);
  EXPECT_EQ(robots_seen.recorded + robots_seen.read + demo_seen.lines, 0);
  EXPECT_EQ(laps_gate_counter(s->laps, 1), 1);
  EXPECT_EQ(s->laps.order[0].slot, 1);  // the crossing moved the standings at once
  ASSERT_TRUE(s->world.assists.realign_target(s->world.assists.context, *robot, target));
  EXPECT_DOUBLE_EQ(target[0], 600);

  // The robots may name the point themselves.
  h.realign_target = [](void*, const BikeSim&, double t[2]) {
    t[0] = 1, t[1] = 2;
    return true;
  };
  ASSERT_TRUE(s->world.assists.realign_target(s->world.assists.context, *robot, target));
  EXPECT_DOUBLE_EQ(target[1], 2);
}

// With an erosion level the riders' wheels dig each tic and the frame's step
// lowers the ground; the next race starts without the pending ruts. The
// loader's particle step makes the roost billboards first in the list.
TEST_F(Session, RidersCutRutsThatTheFrameDigsAndAResetDrops) {
  TrackLoadHooks load;
  race_session_load_hooks(*s, load);
  ASSERT_TRUE(load.particle_slots);
  load.particle_slots(load.context, *track);
  EXPECT_EQ(track->scenery.billboards.size(), size_t(ROOST_POOL_SIZE));

  s->hooks.autopilot = [](void*, int, BikeSim& bike) {
    BikeInput in;
    in.throttle = 1;
    in.shift = bike.drive.gear == 0 && bike_sim_speed(bike) > 20 ? 1 : 0;
    bike_set_input(bike, in);
  };
  BikeSim* robot = add(0, SLOT_RIDER_ROBOT, -1, "rm125");
  ASSERT_TRUE(robot);
  RaceClock clock;
  clock.laps = clock.lap_count = 2;
  clock.erosion = 20 * EROSION_STRENGTH_UNIT;
  race_session_ready(*s, *track, clock);
  const dReal* p = dBodyGetPosition(robot->body[BIKE_FRAME]);
  bike_sim_move(*robot, 500 - p[0], 0, 900 - p[2]);
  int consumed = 0;
  for (int tic = 0; tic < 4 * TICS_PER_SECOND; ++tic) {
    race_session_tic(*s);
    if (tic % 2) consumed += race_session_erosion_frame(*s, *track);
  }
  EXPECT_GT(consumed, 20);
  float lowest = 0;
  for (float h : track->terrain.heights) lowest = std::min(lowest, h);
  EXPECT_LT(lowest, -0.01f);

  // Something is still on its way (strokes or queue); a reset drops it.
  race_session_reset(*s);
  EXPECT_EQ(erode_queue_length(s->erosion.queue), 0);
  for (const WheelStroke& w : s->erosion.strokes) ASSERT_EQ(w.count + w.pending, 0);
}

// After a false start's hold the bike's clutch is out; with the lever
// released it eases in from there by four tics' worth a tic, as a lever let
// go does, rather than snapping home.
TEST_F(Session, TheClutchEasesInFromTheBikesOwnEngagement) {
  BikeSim* bike = add(0, SLOT_RIDER_HUMAN);
  ASSERT_TRUE(bike);
  s->world.connected = true;
  s->world.own_slot = 0;
  ready(64);
  BikeInput in;
  race_session_player_input(*s, 0, in, 1);  // lever pulled: out at once
  EXPECT_DOUBLE_EQ(bike->drive.clutch, 0);
  race_session_player_input(*s, 0, in, 0.5);
  EXPECT_DOUBLE_EQ(bike->drive.clutch, 4 * TIC_SECONDS);
  bike->drive.clutch = 0.9;
  race_session_player_input(*s, 0, in, 0.5);  // drops to the lever's target at once
  EXPECT_NEAR(bike->drive.clutch, 1 - 0.5 * 1.1428571428571428, 1e-12);

  // Rolled 4 ft forward before the drop: held until 15 s after it, the
  // clutch out every tic. Inputs are given before each tic, as the main
  // loop gives them.
  bike_sim_move(*bike, 0, 0, -4);
  const int64_t released = 64 + 15 * TICS_PER_SECOND + 1;  // the first tic not held
  std::vector<double> engagement;
  while (s->world.tic < released + 8) {
    race_session_player_input(*s, 0, in, 0);
    engagement.push_back(bike->drive.clutch);
    race_session_tic(*s);
  }
  EXPECT_NEAR(engagement[1000], 4 * TIC_SECONDS, 1e-12);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(engagement[size_t(released) + i], double(i + 1) * 4 * TIC_SECONDS, 1e-12) << i;
  // The engagement never rose by more than four tics' worth in one tic.
  for (size_t i = 1; i < engagement.size(); ++i)
    EXPECT_LE(engagement[i] - engagement[i - 1], 4 * TIC_SECONDS + 1e-12) << i;
}

TEST_F(Session, PushingBackUpRestartsATimeTrialAttemptOncePerPush) {
  BikeSim* bike = add(0, SLOT_RIDER_HUMAN);
  ASSERT_TRUE(bike);
  s->mode = RACE_MODE_TIME_TRIAL;
  ready();
  ASSERT_EQ(laps_gate_counter(s->laps, 0), 3);
  auto at_gate = [&] {
    const dReal* p = dBodyGetPosition(bike->body[BIKE_FRAME]);
    return std::hypot(p[0] - 700, p[2] - 700) < 1e-6;
  };
  ASSERT_TRUE(at_gate());
  BikeInput in;
  in.back_up = 1;
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    s->time_trial_abort = allowed;
    s->back_up_pushed = false;
    bike_sim_move(*bike, 40, 0, 0);
    race_session_player_input(*s, 0, in, 0);
    EXPECT_EQ(at_gate(), allowed);
    bike_sim_move(*bike, 40, 0, 0);
    race_session_player_input(*s, 0, in, 0);  // still held: not again
    EXPECT_FALSE(at_gate());
    in.back_up = 0;
    race_session_player_input(*s, 0, in, 0);
    in.back_up = 1;
  }
  // Another slot's rider, or one not driven here, takes no controls.
  BikeInput throttle;
  throttle.throttle = 1;
  race_session_player_input(*s, 1, throttle, 0);
  race_session_player_input(*s, -1, throttle, 0);
  EXPECT_DOUBLE_EQ(bike->drive.throttle, 0);
}

}  // namespace
