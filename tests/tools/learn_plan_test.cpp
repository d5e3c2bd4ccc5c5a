// The speeds and flights lr-learn lays its lines at, on a ground built in
// memory: an oval with a double on its first straight, one bend bermed and
// the other flat.
#include "learn_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "track/terrain.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// A terrain as the loader leaves it, a foot between points, with heights from h(x, z).
Terrain make_terrain(int e, const std::function<float(double, double)>& h) {
  Terrain t;
  t.exponent = e;
  t.size = (1 << (e + 1)) + 1;
  t.tile_side = 1 << e;
  t.spacing = 1;
  t.inv_spacing = 1;
  t.extent = float(t.size - 1);
  t.tile_size = 2;
  int n = t.size;
  size_t points = size_t(n) * size_t(n), triangles = 2 * size_t(n - 1) * size_t(n - 1);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) t.heights.push_back(h(i, k));
  t.min_height = *std::min_element(t.heights.begin(), t.heights.end());
  t.max_height = *std::max_element(t.heights.begin(), t.heights.end());
  t.base_heights = t.heights;
  t.shading.assign(3 * points, 128);
  t.shadows.assign(points, 0);
  t.tiles.assign(size_t(t.tile_side) * size_t(t.tile_side), 0);
  t.tile_count = 1;
  terrain_bits_init(t.reshade, points, false);
  terrain_bits_init(t.triangle_dirty, triangles, true);
  t.triangle_normals.assign(3 * triangles, 0);
  return t;
}

// The double: a kicker steepening to its lip at x = 418 (6 ft, slope 0.5),
// a gap, and a landing whose crest stands at x = 476 with its downslope
// running to x = 520. The left bend (round x = 200) is bermed 0.4 outwards,
// the berm eased in over the 40 ft before it.
float ground(double x, double z) {
  double h = 0;
  if (z > 150 && z < 250) {
    if (x >= 400 && x <= 418) h = 6 * std::pow((x - 400) / 18, 1.5);
    else if (x > 418 && x < 428) h = 6 * (428 - x) / 10;
    else if (x >= 460 && x <= 476) h = 6 * (x - 460) / 16;
    else if (x > 476 && x < 520) h = 6 * (520 - x) / 44;
  }
  if (x < 230) {
    double r = std::hypot(x - 200, z - 300);
    h = std::clamp(r - 90, 0.0, 30.0) * 0.4 * std::clamp((230 - x) / 40, 0.0, 1.0);
  }
  return float(h);
}

// The oval: along z = 200 from x = 200 to 800, round the right bend (flat,
// radius 100), back along z = 400 and round the bermed left bend.
std::vector<CentrePoint> oval() {
  std::vector<CentrePoint> c;
  for (double x = 200; x < 800; x += 5) c.push_back({x, 200});
  for (int a = 0; a < 300; ++a) c.push_back({800 + 100 * std::sin(PI * a / 300), 300 - 100 * std::cos(PI * a / 300)});
  for (double x = 800; x > 200; x -= 5) c.push_back({x, 400});
  for (int a = 0; a < 300; ++a) c.push_back({200 - 100 * std::sin(PI * a / 300), 300 + 100 * std::cos(PI * a / 300)});
  return c;
}

TEST(LearnPlan, TheExpertFliesTheDoubleOntoItsDownslopeAndTheNoviceRollsIt) {
  Terrain t = make_terrain(9, ground);
  std::vector<CentrePoint> lane = lines_lane_points(oval(), 0);
  ASSERT_GT(lane.size(), 1800u);
  struct Case {
    int skill;
    bool flies;
  } cases[] = {{2, true}, {1, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    LanePlan plan = plan_lane(lane, t, nullptr, plan_skill(c.skill), {});
    ASSERT_EQ(plan.speed.size(), lane.size());
    ASSERT_EQ(plan.flight.size(), lane.size());
    const PlanFeature* jump = nullptr;
    for (const PlanFeature& f : plan.features)
      if (f.kind != PLAN_BEND) {
        EXPECT_EQ(jump, nullptr) << "the landing's crest is no jump of its own";
        jump = &f;
      }
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->kind, PLAN_DOUBLE);
    EXPECT_NEAR(lane[jump->at].x, 418, 2);
    EXPECT_EQ(jump->flown, c.flies);
    size_t airborne = size_t(std::count_if(plan.flight.begin(), plan.flight.end(), [](float f) { return !std::isnan(f); }));
    if (!c.flies) {
      EXPECT_EQ(airborne, 0u);
      EXPECT_LE(plan.speed[jump->at], plan_skill(c.skill).rough + 1e-9);
      continue;
    }
    // It comes down past the landing's crest, on the downslope, after half
    // a second or more in the air, having left the lip at the take-off speed.
    EXPECT_GT(lane[jump->land].x, 476);
    EXPECT_LT(lane[jump->land].x, 520);
    EXPECT_GE(jump->flight, 0.4);
    EXPECT_GT(jump->computed, 30);
    EXPECT_DOUBLE_EQ(plan.speed[jump->at], jump->computed);
    EXPECT_EQ(airborne, jump->land - jump->at - 1);
    for (size_t i = jump->at + 1; i < jump->land; ++i) {
      EXPECT_GE(plan.flight[i], terrain_height(t, float(lane[i].x), float(lane[i].z)) - 1e-3);
      EXPECT_DOUBLE_EQ(plan.speed[i], jump->computed);
    }
  }
}

TEST(LearnPlan, ABermCarriesMoreSpeedThanAFlatBendAndCapsOnlySlow) {
  Terrain t = make_terrain(9, ground);
  std::vector<CentrePoint> lane = lines_lane_points(oval(), 0);
  LanePlan plan = plan_lane(lane, t, nullptr, plan_skill(2), {});
  double flat = 0, bermed = 0;
  for (const PlanFeature& f : plan.features) {
    if (f.kind != PLAN_BEND) continue;
    EXPECT_NEAR(f.radius, 100, 3);
    (lane[f.at].x > 500 ? flat : bermed) = f.computed;
  }
  EXPECT_NEAR(flat, std::sqrt(32 * 0.85 * 100), 1.5);  // the grip of 1 at 85 %
  EXPECT_GT(bermed, flat + 3);
  // Learned caps slow the plan where they lie and nowhere faster.
  std::vector<float> cap(lane.size(), 1e9f);
  for (size_t i = 900; i < 1000; ++i) cap[i] = 15;
  LanePlan capped = plan_lane(lane, t, nullptr, plan_skill(2), cap);
  for (size_t i = 0; i < lane.size(); ++i) EXPECT_LE(capped.speed[i], plan.speed[i] + 1e-9) << i;
  EXPECT_NEAR(capped.speed[950], 15, 1e-9);
}

}  // namespace
