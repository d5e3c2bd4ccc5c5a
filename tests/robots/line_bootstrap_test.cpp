// Lines laid along a centre line: every table gets its lanes and the lines
// between neighbouring lanes, the grid's lines start at their gates, bends
// and learned caps set the speeds, and a place on the track maps to its foot
// of the centre line.
#include "robots/line_bootstrap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "track/gates.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double CX = 500, CZ = 500, RADIUS = 200;  // a round track, ft

// The point of the round track at an angle.
CentrePoint round_at(double angle) { return {CX + RADIUS * std::cos(angle), CZ + RADIUS * std::sin(angle)}; }

// Eight checkpoints round it, both laps listing them in order, and two
// starting gates beside the first stretch.
GateSet round_gates() {
  GateSet g;
  for (int i = 0; i < 8; ++i) {
    Checkpoint c{};
    CentrePoint p = round_at(2 * PI * (i + 1) / 8);
    c.position[0] = float(p.x);
    c.position[2] = float(p.z);
    c.size = 20;
    g.checkpoints.push_back(c);
    g.sequence.push_back(i);
  }
  for (int i = 0; i < 8; ++i) g.sequence.push_back(i);
  g.first_lap_length = g.normal_lap_length = 8;
  g.first_lap_counted = g.normal_lap_counted = 8;
  for (double side : {-4.0, 4.0}) {
    StartGate s{};
    s.position[0] = float(CX + RADIUS + side);
    s.position[2] = float(CZ);
    s.object = -1;
    g.starting_gates.push_back(s);
  }
  return g;
}

std::vector<CentrePoint> round_centre() {
  std::vector<CentrePoint> c;
  for (int i = 0; i < 720; ++i) c.push_back(round_at(2 * PI * i / 720));
  return c;
}

double from_centre(const LinePoint& p) { return std::hypot(p.x - CX, p.z - CZ); }

TEST(LineBootstrap, EveryTableGetsItsLanesAndTheLinesBetweenNeighbours) {
  GateSet gates = round_gates();
  LineTable t;
  lines_layout(t.layout, gates);
  lines_table_reset(t, t.layout);
  BootstrapSpeeds speeds;
  speeds.lanes = {-5, 0, 5};
  int laid = lines_bootstrap(t, gates, nullptr, round_centre(), speeds);
  // 16 tables: none ends at the first gate, the grid's has two lines, and
  // the other 14 three lanes and four changes between neighbours (none from
  // one side to the other, 10 ft apart).
  ASSERT_EQ(t.tables.size(), 16u);
  EXPECT_EQ(laid, 14 * 7 + 2);
  EXPECT_EQ(lines_used(t.tables[0]), 0);  // no line ends at the first gate
  EXPECT_EQ(lines_used(t.tables[1]), 2);
  int kept = 0, changing = 0;
  for (size_t k = 2; k < t.tables.size(); ++k) {
    EXPECT_EQ(lines_used(t.tables[k]), 7) << k;
    for (const RidingLine& l : t.tables[k]) {
      if (l.points.empty()) continue;
      ASSERT_GE(l.points.size(), 3u);
      double first = from_centre(l.points.front()) - RADIUS, last = from_centre(l.points.back()) - RADIUS;
      // Each end lies in a lane: on the centre line or 5 ft to a side.
      for (double end : {first, last})
        EXPECT_NEAR(std::fabs(end), std::fabs(end) > 2.5 ? 5 : 0, 0.2) << k;
      if (std::fabs(first - last) < 1) ++kept;
      else ++changing;
      EXPECT_GT(l.time2, l.time1);
      EXPECT_GT(l.time1, 0);
    }
  }
  EXPECT_EQ(kept, 14 * 3);
  EXPECT_EQ(changing, 14 * 4);
  // The grid's lines start at their gates and end in a lane.
  for (const RidingLine& l : t.tables[1]) {
    if (l.points.empty()) continue;
    double start = std::hypot(l.points.front().x - (CX + RADIUS), l.points.front().z - CZ);
    EXPECT_NEAR(start, 4, 0.5);
    EXPECT_NEAR(std::fabs(from_centre(l.points.back()) - RADIUS), 5, 0.2);
  }
}

TEST(LineBootstrap, BendsAndLearnedCapsSetTheSpeeds) {
  GateSet gates = round_gates();
  std::vector<CentrePoint> centre = round_centre();
  BootstrapSpeeds speeds;
  speeds.lanes = {-5, 5};
  // Round a bend of 200 ft at 18 ft/s^2: 60 ft/s, more than the top speed;
  // a tighter lateral grip makes the bend the limit, and the inner lane
  // slower than the outer one.
  speeds.top = 100;
  speeds.lateral = 8;
  std::vector<double> profile = lines_centre_profile(centre, nullptr, speeds);
  ASSERT_GT(profile.size(), 1200u);
  EXPECT_NEAR(profile[100], std::sqrt(8 * RADIUS), 0.5);
  LineTable t;
  lines_layout(t.layout, gates);
  lines_table_reset(t, t.layout);
  lines_bootstrap(t, gates, nullptr, centre, speeds);
  double inner = 0, outer = 0;
  for (const RidingLine& l : t.tables[4]) {
    if (l.points.empty()) continue;
    double d0 = from_centre(l.points.front()), d1 = from_centre(l.points.back());
    if (d0 < RADIUS && d1 < RADIUS) inner = l.points[2].speed;
    if (d0 > RADIUS && d1 > RADIUS) outer = l.points[2].speed;
  }
  EXPECT_NEAR(inner, std::sqrt(8 * (RADIUS - 5)), 0.5);
  EXPECT_NEAR(outer, std::sqrt(8 * (RADIUS + 5)), 0.5);

  // A cap of 10 ft/s over 100 ft of the centre line: the lines slow to it
  // there, braking at 12 ft/s^2 before it.
  int64_t at = lines_centre_nearest(centre, round_at(PI).x, round_at(PI).z);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(double(at), PI * RADIUS, 2);  // the foot halfway round
  speeds.cap.assign(profile.size(), 1000);
  for (int64_t i = at; i < at + 100; ++i) speeds.cap[size_t(i)] = 10;
  std::vector<double> capped = lines_centre_profile(centre, nullptr, speeds);
  EXPECT_DOUBLE_EQ(capped[size_t(at + 50)], 10);
  EXPECT_NEAR(capped[size_t(at - 50)], std::sqrt(100 + 2 * 12 * 50.0), 0.5);
  EXPECT_DOUBLE_EQ(capped[100], profile[100]);
  // A cap of the wrong length is no cap.
  speeds.cap.assign(10, 1);
  EXPECT_EQ(lines_centre_profile(centre, nullptr, speeds), profile);
  // Too short a centre line lays nothing.
  EXPECT_TRUE(lines_centre_profile({{0, 0}, {1, 0}}, nullptr, speeds).empty());
  EXPECT_EQ(lines_centre_nearest({{0, 0}, {1, 0}}, 0, 0), -1);
}

// Profiles worked out by the caller: a flight over a quarter of the round
// track puts airborne points (speed negated) in its lines, at the flight's
// height, with a pair in every flight of half a second or more; the lanes'
// own speeds hold elsewhere; a lane change over the flight stays on the
// ground.
TEST(LineBootstrap, GivenProfilesPutFlightsInTheLines) {
  GateSet gates = round_gates();
  std::vector<CentrePoint> centre = round_centre();
  BootstrapSpeeds speeds;
  speeds.lanes = {-5, 0, 5};
  size_t n = lines_lane_points(centre, 0).size();
  ASSERT_GT(n, 1200u);
  for (size_t k = 0; k < speeds.lanes.size(); ++k) {
    ASSERT_EQ(lines_lane_points(centre, speeds.lanes[k]).size(), n);
    std::vector<double> speed(n, 40);
    std::vector<float> flight(n, NAN);
    // Flights of 30 ft (0.75 s at 40 ft/s) past the gate halfway round, and
    // of 12 ft (0.3 s) further on.
    for (size_t i = n / 2 + 60; i < n / 2 + 90; ++i) flight[i] = 6;
    for (size_t i = n / 2 + 200; i < n / 2 + 212; ++i) flight[i] = 4;
    speeds.lane_speed.push_back(speed);
    speeds.lane_flight.push_back(flight);
  }
  LineTable t;
  lines_layout(t.layout, gates);
  lines_table_reset(t, t.layout);
  lines_bootstrap(t, gates, nullptr, centre, speeds);
  int flying_lines = 0, ground_lines = 0;
  for (const LineSlots& slots : t.tables)
    for (const RidingLine& l : slots) {
      if (l.points.empty()) continue;
      int airborne = 0;
      for (const LinePoint& q : l.points) {
        EXPECT_NEAR(std::fabs(q.speed), 40, 1e-3);
        if (q.speed < 0 && q.y > 7) {
          EXPECT_NEAR(q.y, 6 + 2.5, 1e-3);
          ++airborne;
        } else if (q.speed > 0) {
          EXPECT_NEAR(q.y, 2.5, 1e-3);
        }
      }
      if (airborne > 0) {
        // The long flight's points follow each other, a pair at least.
        EXPECT_GE(airborne, 2);
        size_t first = 0;
        while (l.points[first].y < 7) ++first;
        for (int k = 0; k < airborne; ++k) EXPECT_LT(l.points[first + size_t(k)].speed, 0);
        ++flying_lines;
      } else {
        ++ground_lines;
      }
    }
  // Every table whose lines reach halfway round holds flights in its three
  // lanes (changes of lane stay on the ground).
  EXPECT_GE(flying_lines, 3);
  EXPECT_GT(ground_lines, flying_lines);

  // Profiles of the wrong length are not used: the lanes' own speeds apply.
  speeds.lane_speed[1].pop_back();
  LineTable plain;
  lines_layout(plain.layout, gates);
  lines_table_reset(plain, plain.layout);
  lines_bootstrap(plain, gates, nullptr, centre, speeds);
  for (const LineSlots& slots : plain.tables)
    for (const RidingLine& l : slots)
      for (const LinePoint& q : l.points) EXPECT_GT(q.speed, 0);
}

}  // namespace
