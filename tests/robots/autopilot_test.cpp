// The auto pilot's parts: the personalities, the start at the gate with a
// seeded generator, the speed controller's rows, the smoothed joint of a
// new line, the path kept under the frame, and how a line is picked (recency, the route's bonus, the
// grid).
#include "robots/autopilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "platform/log.h"
#include "race/lap_timing.h"
#include "robots/autopilot_internal.h"
#include "track/gates.h"

namespace {

TEST(Pilot, PersonalitiesByName) {
  EXPECT_EQ(pilot_personality_find("alder"), PILOT_ALDER);
  EXPECT_EQ(pilot_personality_find("birch"), PILOT_BIRCH);
  EXPECT_EQ(pilot_personality_find("cedar"), PILOT_CEDAR);
  EXPECT_EQ(pilot_personality_find("tester"), PILOT_TESTER);
  EXPECT_EQ(pilot_personality_find("oak"), PILOT_ALDER);  // logged, and alder's ways
  EXPECT_EQ(pilot_style(PILOT_BIRCH).mode, 2);
  EXPECT_EQ(pilot_style(PILOT_BIRCH).leading_mode, 1);
  EXPECT_EQ(pilot_style(PILOT_CEDAR).mode, 1);
  EXPECT_EQ(pilot_style(PILOT_TESTER).mode, 3);
  EXPECT_EQ(pilot_style(99).mode, 0);  // out of range: alder's
}

// The start, tic by tic from the load to 5 s after a drop at 13.5 s.
TEST(Pilot, TheStartTimeline) {
  for (int personality : {PILOT_ALDER, PILOT_CEDAR}) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      std::mt19937 random(seed);
      RobotPilot p;
      pilot_place(p, personality, random);
      const double drop = 13.5;
      double revving = 0, launch = -1;
      int phases = 0;
      bool was_open = false;
      for (int tic = 0; tic < 19 * 128; ++tic) {
        double now = tic / 128.0;
        PilotStartControls c = pilot_start_controls(p, now, drop, random);
        if (now < 5) {
          ASSERT_TRUE(c.hold) << now;
          bool open = c.throttle > 0;
          if (open) revving += 1.0 / 128;
          if (open && !was_open) ++phases;
          was_open = open;
        } else if (now < 5.125) {
          ASSERT_TRUE(c.hold && c.throttle == 0) << now;  // the throttle shut before the drop
        } else if (now < drop) {
          ASSERT_TRUE(c.hold) << now;  // held at the gate, revving or about to
        }
        if (!c.hold && launch < 0) launch = now;
        if (launch >= 0 && now < launch + 2) {
          double a = std::min((now - launch) * 4, 1.0);
          ASSERT_NEAR(c.clutch, a, 1.0 / 32) << now;
          ASSERT_NEAR(c.dab, 1 - a, 1.0 / 32);
          ASSERT_EQ(c.throttle, 1);
          ASSERT_EQ(c.second_gear, a < 0.75);
        }
        if (launch >= 0 && now >= launch + 2) {
          ASSERT_FALSE(c.starting);
        }
      }
      // Revving comes in bursts of a quarter to three quarters of a second.
      EXPECT_GE(phases, 1);
      EXPECT_LE(revving, phases * 0.75 + 1.0 / 128);
      EXPECT_GE(revving, phases * 0.25 - 1.0 / 128 - 0.75);  // the last burst may be cut at 5 s
      double delay = launch - drop;
      if (personality == PILOT_CEDAR) {
        EXPECT_GE(delay, 0);
        EXPECT_LE(delay, 0.1 + 1.0 / 128);
      } else {
        EXPECT_GE(delay, 0.2);
        EXPECT_LE(delay, 0.4 + 1.0 / 128);
      }
    }
  }
}

TEST(Pilot, TheSpeedControllersRows) {
  struct Row {
    const char* what;
    PilotSpeedIn in;
    PilotSpeedOut out;
  };
  auto ground = [](double v, double target, int gear = 2, double rpm = 8000) {
    PilotSpeedIn in;
    in.v = v, in.target = target, in.gear = gear, in.rpm = rpm, in.downshift_rpm = 6000;
    return in;
  };
  auto air = [](double pitch_rate, bool front_lower, double front_above) {
    PilotSpeedIn in;
    in.rear_contact = false;
    in.pitch_rate = pitch_rate, in.front_lower = front_lower, in.front_above_rear = front_above;
    return in;
  };
  PilotSpeedIn crashed_air = air(-1, false, 0);
  crashed_air.pitch_rate = -1;
  crashed_air.crashed = true;
  const Row rows[] = {
      {"well below the target", ground(20, 30), {1, 0, 0, 1}},
      {"within a foot per second", ground(29.5, 30), {0.5, 0, 0, 1}},
      {"at the target", ground(30, 30), {0, 0, 0, 1}},
      {"half over", ground(30.5, 30), {0, 0.5, 0.5, 1}},
      {"well over", ground(40, 30), {0, 1, 1, 1}},
      {"first gear, low rpm", ground(5, 10, 0, 5200), {1, 0, 0, 0.2}},
      {"first gear, revving", ground(5, 10, 0, 7000), {1, 0, 0, 1}},
      {"airborne, nose dropping", air(-0.5, true, -0.5), {1, 0, 0, 0.125}},
      {"airborne, nose dropping fast", air(-1, false, 0.5), {1, 0, 0, 0.125}},
      {"airborne, nose level", air(0, false, 0.5), {0, 0, 0, 0.125}},
      {"airborne, nose high", air(0, false, 1.5), {0, 0, 1, 0}},
      {"airborne, nose high but dropping", air(-0.5, false, 1.5), {0, 0, 0, 0.125}},
      {"airborne and off the bike", crashed_air, {0, 0, 0, 0.125}},
  };
  for (const Row& r : rows) {
    PilotSpeedOut o = pilot_speed_control(r.in);
    EXPECT_NEAR(o.throttle, r.out.throttle, 1e-9) << r.what;
    EXPECT_NEAR(o.front_brake, r.out.front_brake, 1e-9) << r.what;
    EXPECT_NEAR(o.rear_brake, r.out.rear_brake, 1e-9) << r.what;
    EXPECT_NEAR(o.clutch, r.out.clutch, 1e-9) << r.what;
  }
}

std::vector<LinePoint> arc(double cx, double cz, double radius, double from, double step, int n, float speed) {
  std::vector<LinePoint> out;
  for (int i = 0; i < n; ++i) {
    double a = from + step * i;
    out.push_back(LinePoint{float(cx + radius * std::cos(a)), 0, float(cz + radius * std::sin(a)), speed, 0});
  }
  return out;
}

TEST(Pilot, ANewLineJoinsThePathSmoothly) {
  // An empty path takes the first point five times first.
  std::vector<LinePoint> path;
  std::vector<LinePoint> first = arc(0, 0, 100, 0, 0.1, 12, 40);
  pilot_path_append(path, first);
  ASSERT_EQ(path.size(), 17u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(path[size_t(i)].x, first[0].x);

  // The next line starts 6 ft to the side and 30 ft/s slower; the last five
  // old points become a curve between the two.
  std::vector<LinePoint> second;
  for (int i = 0; i < 10; ++i) second.push_back(LinePoint{0, 0, 0, 10, 0});
  double a0 = 1.2;
  for (int i = 0; i < 10; ++i) {
    double a = a0 + 0.1 * i;
    second[size_t(i)].x = float(106 * std::cos(a));
    second[size_t(i)].z = float(106 * std::sin(a));
  }
  std::vector<LinePoint> before = path;
  pilot_path_append(path, second);
  ASSERT_EQ(path.size(), before.size() + second.size());
  size_t n = before.size();
  for (size_t i = 0; i + 6 < n; ++i) EXPECT_EQ(path[i].x, before[i].x) << i;  // untouched
  // The curve starts at the point five before the old end and ends at the
  // new start; its steps change smoothly (no step more than twice its
  // neighbour, none backwards).
  for (size_t i = n - 7; i + 1 < n + 3; ++i) {
    double dx = path[i + 1].x - path[i].x, dz = path[i + 1].z - path[i].z;
    double ex = path[i + 2].x - path[i + 1].x, ez = path[i + 2].z - path[i + 1].z;
    double step = std::hypot(dx, dz), next = std::hypot(ex, ez);
    EXPECT_GT(dx * ex + dz * ez, 0) << i;  // keeps going forward
    EXPECT_LT(next, 2.2 * step) << i;
    EXPECT_LT(step, 2.2 * next) << i;
  }
  // Each smoothed point keeps the lower of its own and the interpolated
  // speed: they fall from 40 towards 10.
  for (size_t i = n - 5; i < n; ++i) {
    double t = double(i - (n - 6)) / 6;
    EXPECT_NEAR(path[i].speed, 40 + (10 - 40) * t, 1e-4) << i;
  }
  // A smoothed airborne point stays airborne.
  std::vector<LinePoint> third = second;
  for (LinePoint& q : path) q.speed = -std::fabs(q.speed);
  pilot_path_append(path, third);
  EXPECT_LT(path[path.size() - third.size() - 2].speed, 0);
}

// Behind the cursor thirty points stay, and never fewer than four behind the
// frame's own place, though at a walk the cursor runs far ahead.
TEST(Pilot, TrimmingKeepsThePathUnderTheFrame) {
  const struct {
    int cursor;
    double position;
    int dropped;
  } rows[] = {
      {20, 18.5, 0},   // nothing is 30 behind the cursor yet
      {45, 40.0, 15},  // riding: 30 behind the cursor go
      {45, 12.5, 8},   // at a walk the cursor is 32 ahead: the frame keeps four
      {45, 2.0, 0},    // the frame at the start of the path keeps it all
  };
  for (const auto& row : rows) {
    RobotPilot p;
    for (int i = 0; i < 60; ++i) p.path.push_back(LinePoint{float(i), 0, 0, 10, 0});
    p.cursor = row.cursor;
    p.position = row.position;
    pilot_path_trim(p);
    EXPECT_EQ(p.path.size(), size_t(60 - row.dropped)) << row.cursor << " " << row.position;
    EXPECT_EQ(p.path[0].x, float(row.dropped));
    EXPECT_EQ(p.cursor, row.cursor - row.dropped);
    EXPECT_DOUBLE_EQ(p.position, row.position - row.dropped);
  }
}

// A track of five gates in a row along x, 100 ft apart, and a table of
// straight lines between them.
struct Picks : ::testing::Test {
  GateSet gates;
  LineTable lines;
  std::unique_ptr<LapRace> laps = std::make_unique<LapRace>();
  std::mt19937 random{3};
  PilotRace race;
  void SetUp() override {
    for (int i = 0; i < 5; ++i) {
      Checkpoint c{};
      c.position[0] = float(100 * (i + 1));
      c.size = 20;
      gates.checkpoints.push_back(c);
    }
    gates.sequence = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    gates.first_lap_length = gates.normal_lap_length = 5;
    gates.first_lap_counted = gates.normal_lap_counted = 5;
    lines_layout(lines.layout, gates);
    lines_table_reset(lines, lines.layout);
    laps_build(*laps, gates);
    race.laps = laps.get();
    race.lines = &lines;
    race.random = &random;
    race.start_tic = 1000;
  }
  // A line in table k from x0 to x1 along z.
  void add(int k, float x0, float x1, float z) {
    std::vector<LinePoint> p;
    for (float x = x0; x <= x1; x += 10) p.push_back(LinePoint{x, 0, z, 40, 0});
    ASSERT_EQ(lines_offer(lines, k, p, 200, 400, 0), LINE_TAKEN);
  }
};

TEST_F(Picks, FromTheGridTheNearestLineWinsAndFreshLinesBeatJustPickedOnes) {
  // Lines from the grid end at line gate 1: table 1, three of them.
  add(1, 0, 200, 0);
  add(1, 0, 200, 30);
  add(1, 0, 200, 60);
  RobotPilot p;
  p.personality = PILOT_ALDER;
  race.world_tic = 2000;
  double frame[3] = {0, 0, 28};
  EXPECT_EQ(pilot_pick(p, 0, 1, frame, race), 1);
  EXPECT_EQ(lines.tables[1][1].last_picked, 2000);
  // A robot beside it a moment later: the match decides over the freshness.
  double beside[3] = {0, 0, 33};
  race.world_tic = 2064;
  EXPECT_EQ(pilot_pick(p, 1, 1, beside, race), 1);
  // With the lines all as near, the one picked half a second ago loses.
  for (RidingLine& l : lines.tables[1]) l.last_picked = -1000000000;
  lines.tables[1][0].last_picked = 2064 - 64;
  double middle[3] = {0, 0, 30};
  race.world_tic = 2064;
  EXPECT_NE(pilot_pick(p, 1, 1, middle, race), 0);
}

TEST_F(Picks, ALineScoresByItsFreshnessAndTheRoutesBonusGrowsFromFortyToSixtySeconds) {
  // Two lines ending at line gate 3 (table 3), tested: the first twice as
  // slow as the second, and named by the route.
  add(3, 100, 300, 0);
  add(3, 100, 300, 1.5f);
  for (int r = 0; r < 6; ++r) lines_record_run(lines.tables[3][0], 200, 400);
  for (int r = 0; r < 6; ++r) lines_record_run(lines.tables[3][1], 100, 200);
  lines.route[0].assign(lines.tables.size(), 0);
  lines.route[0][3] = lines.tables[3][0].serial;
  RobotPilot p;
  p.personality = PILOT_ALDER;
  p.path = std::vector<LinePoint>(5, LinePoint{0, 0, 0, 40, 0});  // no match to either (a point)
  double frame[3] = {90, 0, 0};
  // Scores: 1 for the fast line, 0.5 for the route's, raised towards 1 by
  // (seconds - 40) x 0.05: level at 60 s, where the first of equals wins.
  struct Row {
    double race_seconds;
    int winner;
  };
  const Row rows[] = {{10, 1}, {40, 1}, {59, 1}, {60, 0}, {90, 0}};
  for (const Row& r : rows) {
    race.world_tic = race.start_tic + int64_t(r.race_seconds * 128);
    for (RidingLine& l : lines.tables[3]) l.last_picked = -1000000000;
    EXPECT_EQ(pilot_pick(p, 0, 3, frame, race), r.winner) << r.race_seconds;
  }
  // The fast line picked a second ago counts a third of its score (1/3),
  // less than the other's 0.5...
  race.world_tic = race.start_tic + 10 * 128;
  for (RidingLine& l : lines.tables[3]) l.last_picked = -1000000000;
  lines.tables[3][1].last_picked = race.world_tic - 128;
  EXPECT_EQ(pilot_pick(p, 0, 3, frame, race), 0);
  // ...and picking one marks both (their ends lie within 3 ft): a third of
  // a second later the faster wins again.
  EXPECT_EQ(lines.tables[3][1].last_picked, race.world_tic);
  race.world_tic += 43;
  EXPECT_EQ(pilot_pick(p, 0, 3, frame, race), 1);
}

}  // namespace
