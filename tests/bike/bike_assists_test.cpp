// The rider's controls on a bike in the physics world: steering at speed,
// holding the bike up when stopped, walking it backwards, and the control
// input itself.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike_sim.h"
#include "bike/bike_spec.h"
#include "bike/setup.h"
#include "bikerig/bike_rig.h"
#include "physics_messages.h"
#include "test_util.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double START_X = 1024, START_Z = 1950;

struct Riding : ::testing::Test {
  TempDir dir;
  BikeRig rig;
  void SetUp() override {
    rig.assists = true;
    ASSERT_TRUE(bike_rig_open(rig, dir.path));
  }
  void TearDown() override { bike_rig_close(rig); }

  // A cr125 with a setup at the given stability, simulation physics unless
  // arcade is asked for.
  BikeSim& bike(double stability, double x = START_X, bool arcade = false) {
    BikeSim& b = *bike_rig_add(rig, 0, x, START_Z);
    ::Setup setup;
    setup_defaults(setup);
    setup_apply_stability(setup, stability);
    setup_read(setup, "arcade", arcade ? "Yes" : "No");
    bike_sim_apply_tuning(b, setup_apply(*b.model, setup, true));
    return b;
  }
  // Rides for a time holding a speed with the throttle and the given steer.
  void ride(BikeSim& b, double seconds, double speed, double steer) {
    for (int t = 0; t < int(seconds * 128); ++t) {
      BikeInput in;
      in.throttle = std::clamp((speed - bike_sim_speed(b)) * 0.2 + 0.2, 0.0, 1.0);
      in.steer = steer;
      bike_set_input(b, in);
      bike_rig_tic(rig);
    }
  }
  void hold(BikeSim& b, double seconds, const BikeInput& in) {
    for (int t = 0; t < int(seconds * 128); ++t) {
      bike_set_input(b, in);
      bike_rig_tic(rig);
    }
  }
};

const dReal* velocity(const BikeSim& b) { return dBodyGetLinearVel(b.body[BIKE_FRAME]); }
const dReal* where(const BikeSim& b) { return dBodyGetPosition(b.body[BIKE_FRAME]); }

// Heading of the bike's front on the ground plane, rad (0 towards -z, turning
// towards +x positive).
double heading(const BikeSim& b) {
  dVector3 back;
  dBodyVectorToWorld(b.body[BIKE_FRAME], 0, 0, 1, back);
  return std::atan2(-back[0], back[2]);
}

// At stability 100 the lean-rate controller gives 7/8 of the steering and
// ignores roll-rate errors inside its dead band (0.125 rad/s, which with the
// bars straight is a lean of 0.125 / 2.5 = 0.05 rad); inside it only leveling
// and roll damping act, and they lose to the steering damping of the turning
// front wheel. So after a shove the bike is caught at the dead band's edge
// and holds that lean: it runs on a steady circle whose heading turns at
// g tan(lean) / v, with the sideways drift its heading gives. No more lean,
// no fall, no slide.
TEST_F(Riding, AtFullStabilityTheBikeRunsStraightAndCatchesAShove) {
  const double band = 0.125 / 2.5;
  for (double shove : {3000.0, -3000.0}) {
    SCOPED_TRACE(shove);
    BikeSim& b = bike(100, START_X + (shove > 0 ? -150 : 150));
    double x0 = where(b)[0];
    ride(b, 10, 30, 0);
    EXPECT_NEAR(bike_sim_speed(b), 30, 1.5);
    EXPECT_NEAR(where(b)[0], x0, 0.5);
    EXPECT_NEAR(heading(b), 0, 1e-3);
    EXPECT_NEAR(bike_sim_lean_angle(b), 0, 1e-3);
    for (int t = 0; t < 2; ++t) {
      dBodyAddRelTorque(b.body[BIKE_FRAME], 0, 0, shove);
      ride(b, 1.0 / 128, 30, 0);
    }
    ride(b, 6, 30, 0);
    // Caught at the dead band's edge, leaning the way it was shoved.
    double lean = bike_sim_lean_angle(b);
    EXPECT_GT(lean * shove, 0);
    EXPECT_NEAR(std::fabs(lean), band, 0.005);
    // Nine seconds on a steady circle.
    double h0 = heading(b), x = where(b)[0], predicted = 0, turned = 0;
    for (int second = 0; second < 9; ++second) {
      double h = heading(b);
      ride(b, 1, 30, 0);
      double v = bike_sim_speed(b);
      turned += 32 * std::tan(bike_sim_lean_angle(b)) / v;
      predicted += v * std::sin((h + heading(b)) / 2);
      EXPECT_NEAR(std::fabs(bike_sim_lean_angle(b)), band, 0.005) << second;
    }
    // Leaning towards -x (positive lean) turns the front towards -x.
    EXPECT_NEAR(h0 - heading(b), turned, 0.15 * std::fabs(turned));
    EXPECT_NEAR(where(b)[0] - x, predicted, 2.0);
    EXPECT_NEAR(bike_sim_speed(b), 30, 1.5);
    EXPECT_EQ(b.crash_index, 0);
    EXPECT_EQ(b.touching, BIKE_PART_WHEELS);
  }
}

TEST_F(Riding, SteeringLeansTheBikeToItsTargetAndTurnsThatWay) {
  // Positive steer aims at a lean of -steer x roll limit angle, towards +x,
  // and the bike curves to that side; negative steer mirrors it.
  for (double steer : {0.5, -0.5}) {
    SCOPED_TRACE(steer);
    BikeSim& b = bike(100, START_X + (steer > 0 ? -200 : 200));
    ride(b, 4, 30, 0);
    ride(b, 5, 30, steer);
    // The lean-rate controller's dead band lets it settle a little past the target.
    EXPECT_NEAR(bike_sim_lean_angle(b), -steer * b.params.roll_limit_angle, 0.1);
    EXPECT_GT(velocity(b)[0] * steer, 5);  // curving towards the low side
    EXPECT_NEAR(bike_sim_speed(b), 30, 2);
    EXPECT_EQ(b.crash_index, 0);
    ride(b, 3, 30, 0);  // let go: back upright, within the controller's dead band
    EXPECT_NEAR(bike_sim_lean_angle(b), 0, 0.08);
  }
}

TEST_F(Riding, AStoppedBikeStaysUpOnTheFootOnlyWithAutoDab) {
  BikeSim& with = bike(100, START_X - 100);
  BikeSim& without = bike(100, START_X + 100);
  with.assists.bits |= ASSIST_AUTO_DAB;
  without.assists.bits &= ~ASSIST_AUTO_DAB;
  for (BikeSim* b : {&with, &without}) dBodySetAngularVel(b->body[BIKE_FRAME], 0, 0, 0.3);  // tipping over
  BikeInput idle;
  for (int t = 0; t < 128 * 5; ++t) {
    bike_set_input(with, idle);
    bike_set_input(without, idle);
    bike_rig_tic(rig);
  }
  EXPECT_LT(std::fabs(bike_sim_lean_angle(with)), PI / 6);
  EXPECT_GT(with.controls.foot_down, 0.99);
  EXPECT_GT(std::fabs(bike_sim_lean_angle(without)), PI / 3);  // on its side
  EXPECT_LT(bike_sim_speed(with), 0.5);
}

// Turning a fallen bike towards the course: a point far out to the bike's
// right and behind it, well outside the cone ahead.
struct Course {
  double x, z;
};
bool course_point(void* c, const BikeSim&, double t[2]) {
  const Course& p = *static_cast<const Course*>(c);
  t[0] = p.x, t[1] = p.z;
  return true;
}

// Below walking pace a rider who steers rides on, upright, wherever he
// steers: the realign never tips an upright bike over nor turns it against
// his bars, whichever side the course lies on.
TEST_F(Riding, ARiderTurningSlowlyAwayFromTheCourseStaysUpAndTurns) {
  for (double steer : {0.5, -0.5, 0.0}) {
    SCOPED_TRACE(steer);
    BikeSim& b = bike(100, START_X + 60 * steer);
    Course course{START_X + (steer >= 0 ? -300 : 300), START_Z + 300};
    BikeAssistHooks hooks{&course, nullptr, course_point};
    rig.hooks = &hooks;
    ASSERT_TRUE(b.assists.bits & ASSIST_AUTO_ALIGN);
    ASSERT_TRUE(b.assists.bits & ASSIST_AUTO_DAB);
    double max_lean = 0, speed = 0;
    int samples = 0;
    for (int t = 0; t < 128 * 6; ++t) {
      BikeInput in;
      in.throttle = std::clamp((2 - bike_sim_speed(b)) * 0.2 + 0.1, 0.0, 1.0);
      in.steer = t >= 128 ? steer : 0;
      bike_set_input(b, in);
      bike_rig_tic(rig);
      if (t >= 256) {
        max_lean = std::max(max_lean, std::fabs(bike_sim_lean_angle(b)));
        speed += bike_sim_speed(b);
        ++samples;
      }
    }
    EXPECT_EQ(b.crash_index, 0);
    EXPECT_LT(max_lean, PI / 8);
    EXPECT_GT(speed / samples, 1);  // still rolling at walking pace
    // Positive steer leans and turns the bike towards -x.
    if (steer != 0)
      EXPECT_LT(heading(b) * steer, -0.3);
    else
      EXPECT_NEAR(heading(b), 0, 0.1);  // straight on, not turned to the course
    rig.hooks = nullptr;
  }
}

// A bike lying on its side (its rider thrown and back on) is stood up and
// turned towards the course.
TEST_F(Riding, ABikeOnItsSideIsStoodUpAndTurnedToTheCourse) {
  BikeSim& b = bike(100);
  Course course{START_X + 300, START_Z + 300};  // behind and to the right
  BikeAssistHooks hooks{&course, nullptr, course_point};
  rig.hooks = &hooks;
  uint32_t bits = b.assists.bits;
  b.assists.bits &= ~uint32_t(ASSIST_AUTO_DAB);  // no foot: it falls onto its side
  for (int t = 0; t < 128 * 2; ++t) {
    dBodyAddRelTorque(b.body[BIKE_FRAME], 0, 0, t < 32 ? -1000 : 0);
    bike_set_input(b, BikeInput{});
    bike_rig_tic(rig);
  }
  ASSERT_GT(std::fabs(bike_sim_lean_angle(b)), PI / 3);
  b.assists.bits = bits;
  for (int t = 0; t < 128 * 8; ++t) {
    bike_set_input(b, BikeInput{});
    bike_rig_tic(rig);
  }
  EXPECT_LT(std::fabs(bike_sim_lean_angle(b)), PI / 8);
  const dReal* p = where(b);
  double want = std::atan2(course.x - p[0], -(course.z - p[2]));
  EXPECT_NEAR(std::remainder(heading(b) - want, 2 * PI), 0, PI / 6);  // from 135 degrees away
  rig.hooks = nullptr;
}

TEST_F(Riding, BackingUpWalksAtWalkingPaceButNotAtSpeed) {
  BikeSim& walker = bike(100, START_X - 100);
  walker.assists.bits |= ASSIST_AUTO_DAB;
  BikeInput back;
  back.back_up = 1;
  rig.tic = 1024;  // well after the start: every pulse counts
  double z0 = where(walker)[2];
  hold(walker, 4, back);
  double moved = where(walker)[2] - z0;
  EXPECT_GT(moved, 2.0);  // backwards is +z
  EXPECT_LT(moved, 4 * 4.0);
  EXPECT_LT(std::fabs(bike_sim_lean_angle(walker)), PI / 8);

  // At 10 ft/s the control does nothing: two bikes, one holding back up, stay together.
  BikeSim& a = bike(100, START_X + 100);
  BikeSim& b = bike(100, START_X + 130);
  for (int t = 0; t < 128 * 6; ++t) {
    BikeInput in;
    in.throttle = std::clamp((10 - bike_sim_speed(a)) * 0.2 + 0.2, 0.0, 1.0);
    bike_set_input(a, in);
    in.back_up = t >= 128 * 4 ? 1 : 0;  // once both roll at 10 ft/s
    bike_set_input(b, in);
    bike_rig_tic(rig);
  }
  EXPECT_NEAR(bike_sim_speed(a), 10, 1);
  EXPECT_NEAR(where(a)[2], where(b)[2], 1e-6);
}

// The lean control moves the rider along the frame: -1 (the lean-forward
// key) towards the bars, +1 (lean back) towards the rear.
TEST_F(Riding, LeanMovesTheRiderForwardOrBack) {
  BikeSim& b = bike(100);
  auto rider_ahead_of_seat = [&] {
    const BikeSpec& m = *b.model;
    dVector3 seat, back;
    dBodyGetRelPointPos(b.body[BIKE_FRAME], m.rider_position[0] - m.frame_position[0],
                        m.rider_position[1] - m.frame_position[1], m.rider_position[2] - m.frame_position[2], seat);
    dBodyVectorToWorld(b.body[BIKE_FRAME], 0, 0, 1, back);
    const dReal* r = dBodyGetPosition(b.body[BIKE_RIDER]);
    return (seat[0] - r[0]) * back[0] + (seat[1] - r[1]) * back[1] + (seat[2] - r[2]) * back[2];
  };
  BikeInput in;
  in.lean = -1;
  hold(b, 1, in);
  EXPECT_GT(rider_ahead_of_seat(), 0.4);
  in.lean = 1;
  hold(b, 1, in);
  EXPECT_LT(rider_ahead_of_seat(), -0.4);
}

TEST_F(Riding, InputIsClampedAndACrashedRiderLetsGo) {
  BikeSim& b = bike(100);
  BikeInput in;
  in.steer = 3;
  in.throttle = 2;
  in.front_brake = -1;
  in.rear_brake = NAN;
  in.clutch = 0.5;
  in.dab = 0.7;
  in.lean = -4;
  in.back_up = 1;
  in.shift = 5;
  bike_set_input(b, in);
  EXPECT_DOUBLE_EQ(b.controls.steer, 1);
  EXPECT_DOUBLE_EQ(b.drive.throttle, 1);
  EXPECT_DOUBLE_EQ(b.drive.front_brake, 0);
  EXPECT_DOUBLE_EQ(b.drive.rear_brake, 0);
  EXPECT_DOUBLE_EQ(b.drive.clutch, 0.5);
  EXPECT_DOUBLE_EQ(b.controls.lean, -1);
  EXPECT_EQ(b.drive.gear, 1);  // one shift up
  bike_set_input(b, in);
  EXPECT_EQ(b.drive.gear, 1);  // held: no second shift
  in.shift = 0;
  bike_set_input(b, in);
  in.shift = 1;
  bike_set_input(b, in);
  EXPECT_EQ(b.drive.gear, 2);

  b.crash_counter = 300;
  bike_set_input(b, in);
  EXPECT_DOUBLE_EQ(b.drive.throttle, 0);
  EXPECT_DOUBLE_EQ(b.controls.dab, 0);
  EXPECT_DOUBLE_EQ(b.controls.back_up, 0);
  EXPECT_DOUBLE_EQ(b.controls.lean, 0);
  EXPECT_DOUBLE_EQ(b.controls.steer, 1);  // the bars still turn
  in.shift = -1;
  bike_set_input(b, in);
  EXPECT_EQ(b.drive.gear, 2);  // no shifting while down
}

TEST_F(Riding, SteeringLockNarrowsWithSpeedAndSlipperyGround) {
  BikeSim& b = bike(100);
  b.params.restricted_lock = 0.05;
  b.params.full_lock_speed = 10;
  b.params.restricted_lock_speed = 50;
  Surface slick;
  slick.friction[0].value = 0.5;
  rig.surfaces.surfaces.assign(1, slick);
  BikeStepContext ctx = bike_rig_context(rig);
  auto lock_at = [&](double speed) {
    double rate = speed / (b.wheel[0].R + b.wheel[0].r);
    dBodySetAngularVel(b.body[BIKE_FRONT_WHEEL], -rate, 0, 0);  // rolling towards -z
    return bike_steering_lock(b, ctx);
  };
  EXPECT_NEAR(lock_at(60), 2 * 0.05, 1e-9);  // half the grip: twice the restricted lock
  EXPECT_NEAR(lock_at(0), PI / 4, 1e-9);     // full lock at walking pace
  EXPECT_NEAR(lock_at(0.5), PI / 4, 1e-9);
  double mid = lock_at(20);
  EXPECT_GT(mid, 0.1);
  EXPECT_LT(mid, PI / 4);

  // A restricted lock of 0 at speed leaves a lock of 0: the lean indicator
  // must stay a number for the dab support that multiplies by it.
  b.params.restricted_lock = 0;
  EXPECT_NEAR(lock_at(60), 0, 1e-12);
  bike_steering_step(b, ctx);
  EXPECT_TRUE(std::isfinite(b.lean_indicator));
  EXPECT_GE(b.lean_indicator, 0);
  EXPECT_LE(b.lean_indicator, 1);
  physics_contacts_clear(rig.physics);
}

TEST_F(Riding, ArcadeModeLeansByMotorAndNeverCrashesOnLanding) {
  // The roll motor takes the bike to -steer x pi/4 and holds it there.
  BikeSim& b = bike(100, START_X, true);
  ASSERT_EQ(b.params.arcade, 1);
  ride(b, 3, 30, 0);
  EXPECT_NEAR(bike_sim_lean_angle(b), 0, 0.01);
  ride(b, 3, 30, 0.5);
  EXPECT_NEAR(bike_sim_lean_angle(b), -0.5 * PI / 4, 0.02);
  EXPECT_GT(velocity(b)[0], 3);
  EXPECT_EQ(b.crash_index, 0);
}

}  // namespace
