// Gradients: the profile and its curves, the linear and radial heights, the
// brushes that paint them, Placement and Edit, "Set From Terrain" and the
// "edinfo" file.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_fixture.h"

namespace {

Gradient gradient(float x0, float z0, float x1, float z1, std::vector<float> d, std::vector<float> h,
                  std::vector<uint8_t> types) {
  Gradient g;
  g.x0 = x0;
  g.z0 = z0;
  g.x1 = x1;
  g.z1 = z1;
  g.distance = d;
  g.height = h;
  g.type = types;
  return g;
}

void use(EditorFixture& f, const Gradient& g) {
  f.e.gradients = {g};
  f.e.gradient = 0;
  f.e.point = -1;
}

constexpr uint8_t L = EDITOR_SEGMENT_LINE, C = EDITOR_SEGMENT_CURVE;

// Two curves meeting at a peak have a level tangent there.
TEST(EditorGradients, CurvesPeakSmoothly) {
  EditorFixture f;
  use(f, gradient(0, 0, 20, 0, {0, 10, 20}, {0, 5, 0}, {C, C, C}));
  const Gradient& g = f.e.gradients[0];
  EXPECT_FLOAT_EQ(gradient_tangent(g, 1), 0);
  EXPECT_FLOAT_EQ(gradient_tangent(g, 0), 0.5f);
  EXPECT_FLOAT_EQ(gradient_profile_height(f.e, 10), 5);
  for (float s = 0; s < 20; s += 0.25f) EXPECT_LE(gradient_profile_height(f.e, s), 5 + 1e-5) << s;
  EXPECT_GT(gradient_profile_height(f.e, 9), 4.9f);
  EXPECT_FLOAT_EQ(gradient_profile_height(f.e, -3), 0);  // held beyond both ends
  EXPECT_FLOAT_EQ(gradient_profile_height(f.e, 30), 0);
  // A curve meets a line tangentially.
  use(f, gradient(0, 0, 20, 0, {0, 10, 20}, {0, 5, 15}, {L, C, C}));
  EXPECT_FLOAT_EQ(gradient_tangent(f.e.gradients[0], 1), 0.5f);
  EXPECT_FLOAT_EQ(gradient_profile_height(f.e, 5), 2.5f);
}

TEST(EditorGradients, LinearExtrudesAndRadialTurnsAboutTheStart) {
  EditorFixture f;
  use(f, gradient(100, 100, 140, 100, {0, 40}, {0, 20}, {L, L}));
  EXPECT_FLOAT_EQ(gradient_linear_height(f.e, 120, 100), 10);
  EXPECT_FLOAT_EQ(gradient_linear_height(f.e, 120, 500), 10);  // across the line without limit
  EXPECT_FLOAT_EQ(gradient_radial_height(f.e, 100, 120), 10);  // turned about the start
  // Behind the start the same height runs along lines parallel to the gradient.
  for (float back : {0.0f, 5.0f, 50.0f}) EXPECT_FLOAT_EQ(gradient_radial_height(f.e, 100 - back, 130), 15) << back;
}

TEST(EditorGradients, PaintingWritesTheProfileAndAddingAddsIt) {
  EditorFixture f(8, 2, [](int, int) { return 4.0f; });
  use(f, gradient(500, 400, 560, 400, {0, 60}, {0, 30}, {L, L}));
  editor_set_mode(f.e, EDITOR_LINEAR_PAINT);
  f.panel.value[EDITOR_ROW_STRENGTH] = 0;
  f.stroke(530, 400);
  EXPECT_NEAR(f.H(265, 200), 15, 1e-4);
  EXPECT_NEAR(f.H(263, 200), 13, 1e-4);
  editor_set_mode(f.e, EDITOR_LINEAR_ADD);  // commits
  f.stroke(530, 400);
  EXPECT_NEAR(f.H(265, 200), 30, 1e-4);
  // Below full strength the ground moves part of the way on each step.
  EditorFixture g(8, 2, [](int, int) { return 0.0f; });
  use(g, gradient(500, 400, 560, 400, {0, 60}, {20, 20}, {L, L}));
  editor_set_mode(g.e, EDITOR_RADIAL_PAINT);
  g.panel.value[EDITOR_ROW_STRENGTH] = -1;  // half
  g.point_at(600, 400);
  g.press();
  g.tics(1);
  EXPECT_NEAR(g.H(300, 200), 10, 1e-4);
  g.tics(32);
  EXPECT_NEAR(g.H(300, 200), 20, 1e-4);
  g.release();
}

// A line without length has no place along it: painting is refused before
// a height that is not a number could reach the terrain.
TEST(EditorGradients, ZeroLengthGradientsPaintNothing) {
  EditorFixture f;
  use(f, gradient(500, 400, 500, 400, {0, 0}, {5, 5}, {L, L}));
  for (int mode : {EDITOR_LINEAR_PAINT, EDITOR_LINEAR_ADD, EDITOR_RADIAL_PAINT, EDITOR_RADIAL_ADD}) {
    editor_set_mode(f.e, mode);
    f.stroke(500, 400);
    for (float h : f.terrain().heights) ASSERT_EQ(h, 0);
  }
  editor_set_mode(f.e, EDITOR_LINEAR_PAINT);
  f.point_at(500, 400);
  f.press();
  f.tics(1);
  EXPECT_EQ(f.e.status, "Gradient has no length");
  f.release();
  gradient_copy(f.e);  // moved sideways along x when it has no direction
  ASSERT_EQ(f.e.gradients.size(), 2u);
  EXPECT_FLOAT_EQ(f.e.gradients[1].x0, 510);
  EXPECT_FLOAT_EQ(f.e.gradients[1].z0, 400);
}

TEST(EditorGradients, ButtonsMakeCopyAndFlatten) {
  EditorFixture f;
  f.e.gradients.clear();
  f.e.gradient = -1;
  gradient_copy(f.e);
  EXPECT_EQ(f.e.status, "No gradient selected");
  gradient_new(f.e);
  ASSERT_EQ(f.e.gradients.size(), 1u);
  const Gradient& g = f.e.gradients[0];
  EXPECT_FLOAT_EQ(g.x0, f.e.cx);
  EXPECT_FLOAT_EQ(g.x1, f.e.cx + 50);
  EXPECT_EQ(g.distance, (std::vector<float>{0, 50}));
  f.e.gradients[0].height = {3, 4};
  gradient_copy(f.e);
  ASSERT_EQ(f.e.gradients.size(), 2u);
  EXPECT_EQ(f.e.gradient, 1);
  EXPECT_FLOAT_EQ(f.e.gradients[1].z0, f.e.cz - 10);  // sideways, to the line's left
  EXPECT_EQ(f.e.gradients[1].height, (std::vector<float>{3, 4}));
  f.key('f');
  EXPECT_EQ(f.e.gradients[1].height, (std::vector<float>{0, 0}));
  EXPECT_EQ(f.e.gradients[1].distance, (std::vector<float>{0, 50}));
}

TEST(EditorGradients, SetFromTerrainKeepsTheStraightRunsAndThinsTheCurves) {
  // A uniform slope: only its two ends, joined by a line.
  EditorFixture f(8, 2, [](int i, int) { return 0.25f * float(i); });
  use(f, gradient(400, 400, 600, 400, {0, 200}, {0, 0}, {L, L}));
  gradient_set_from_terrain(f.e);
  const Gradient& g = f.e.gradients[0];
  EXPECT_EQ(g.distance, (std::vector<float>{0, 200}));
  EXPECT_EQ(g.type[0], L);
  EXPECT_NEAR(g.height[0], 50, 1e-4);
  EXPECT_NEAR(g.height[1], 75, 1e-4);
  // A bump: curves kept where it bends, within a quarter of a unit everywhere.
  EditorFixture b(8, 2, [](int i, int) { return 10 * std::exp(-std::pow((float(i) - 250) / 10, 2.0f)); });
  use(b, gradient(400, 400, 600, 400, {0, 200}, {0, 0}, {L, L}));
  gradient_set_from_terrain(b.e);
  const Gradient& h = b.e.gradients[0];
  EXPECT_GT(h.distance.size(), 4u);
  EXPECT_LT(h.distance.size(), 60u);
  EXPECT_FLOAT_EQ(h.distance.front(), 0);
  EXPECT_FLOAT_EQ(h.distance.back(), 200);
  for (float s = 0; s <= 200; s += 2)
    EXPECT_NEAR(gradient_profile_height(b.e, s), terrain_height(b.terrain(), 400 + s, 400), 0.3f) << s;
}

// A line from a hostile "edinfo" reaching far past the field samples it
// in a bounded number of points.
TEST(EditorGradients, SetFromTerrainIsBoundedOnHugeLines) {
  EditorFixture f(5, 2, [](int i, int k) { return float((i * 7 + k * 3) % 5); });
  use(f, gradient(10, 10, 3e7f, 2e7f, {0, 1}, {0, 0}, {L, L}));
  gradient_set_from_terrain(f.e);
  const Gradient& g = f.e.gradients[0];
  EXPECT_LE(g.distance.size(), size_t(EDITOR_GRADIENT_POINTS_MAX));
  EXPECT_GE(g.distance.size(), 2u);
  for (size_t k = 1; k < g.distance.size(); ++k) ASSERT_GT(g.distance[k], g.distance[k - 1]);
}

// Dragging an end keeps a shaped profile's length; a flat profile is
// stretched to the new length when the button comes up.
TEST(EditorGradients, PlacementDragsEnds) {
  EditorFixture f;
  use(f, gradient(500, 400, 550, 400, {0, 50}, {0, 10}, {L, L}));
  editor_set_mode(f.e, EDITOR_GRADIENT_PLACEMENT);
  f.point_at(550, 400);
  f.press();
  EXPECT_EQ(f.e.pick, 2);
  f.point_at(500, 500);
  f.tics(1);
  f.release();
  const Gradient& g = f.e.gradients[0];
  EXPECT_NEAR(g.x1, 500, 1e-4);
  EXPECT_NEAR(g.z1, 450, 1e-4);  // 50 along the ray
  f.point_at(500, 400);  // the start moves the whole line
  f.press();
  EXPECT_EQ(f.e.pick, 1);
  f.point_at(520, 400);
  f.tics(1);
  f.release();
  EXPECT_NEAR(g.x1, 520, 1e-4);
  // A flat profile: the end goes to the cursor and the release re-flattens it.
  use(f, gradient(500, 400, 550, 400, {0, 50}, {0, 0}, {L, L}));
  f.point_at(550, 400);
  f.press();
  f.point_at(580, 440);
  f.tics(1);
  f.release();
  EXPECT_NEAR(f.e.gradients[0].x1, 580, 1e-4);
  EXPECT_NEAR(f.e.gradients[0].distance.back(), std::hypot(80.0f, 40.0f), 1e-3);
  // A press elsewhere picks the last gradient with an end there.
  f.e.gradients.push_back(gradient(700, 600, 720, 600, {0, 20}, {0, 0}, {L, L}));
  f.e.gradients.push_back(gradient(700, 600, 700, 640, {0, 40}, {0, 0}, {L, L}));
  f.point_at(700, 600);
  f.press();
  f.release();
  EXPECT_EQ(f.e.gradient, 2);
  EXPECT_EQ(f.e.pick, 0);
}

TEST(EditorGradients, EditInsertsDragsAndDeletesPoints) {
  EditorFixture f;
  use(f, gradient(500, 500, 560, 500, {0, 60}, {0, 0}, {C, C}));
  editor_set_mode(f.e, EDITOR_GRADIENT_EDIT);
  f.panel.value[EDITOR_ROW_GRANULARITY] = 0.5;
  // Between the two points: a new one, with the type of the one before it.
  f.point_at(530, 480);
  f.press();
  const Gradient& g = f.e.gradients[0];
  ASSERT_EQ(g.distance.size(), 3u);
  EXPECT_EQ(f.e.point, 1);
  EXPECT_EQ(g.type[1], C);
  f.point_at(531.3f, 487.9f);
  f.tics(1);
  f.release();
  // On multiples of the granularity.
  EXPECT_FLOAT_EQ(std::fmod(g.distance[1], 0.5f), 0);
  EXPECT_FLOAT_EQ(std::fmod(g.height[1], 0.5f), 0);
  EXPECT_NEAR(g.height[1], 12, 0.5f);
  std::vector<EditorPanelLine> lines = editor_panel_lines(f.e);
  bool shown = false;
  for (const EditorPanelLine& l : lines) shown = shown || l.text.rfind("Height: ", 0) == 0;
  EXPECT_TRUE(shown);
  // The last point keeps its distance; only its height follows.
  f.point_at(560, 500);
  f.press();
  EXPECT_EQ(f.e.point, 2);
  f.point_at(575, 494);
  f.tics(1);
  f.release();
  EXPECT_FLOAT_EQ(g.distance[2], 60);
  EXPECT_FLOAT_EQ(g.height[2], 6);
  // An inner point dragged past its neighbour goes.
  f.point_at(500 + g.distance[1], 500 - g.height[1]);
  f.press();
  EXPECT_EQ(f.e.point, 1);
  f.point_at(565, 490);
  f.tics(1);
  f.release();
  EXPECT_EQ(g.distance.size(), 2u);
  EXPECT_EQ(f.e.point, -1);
  // The "Segment Type" row sets the selected point's segment.
  f.point_at(500, 500);
  f.press();
  f.release();
  EXPECT_EQ(f.e.point, 0);
  f.panel.value[EDITOR_ROW_SEGMENT_TYPE] = L;
  gradient_segment_type_changed(f.e);
  EXPECT_EQ(g.type[0], L);
}

TEST(EditorGradients, EdinfoReadsWhatItWritesAndSkipsWhatItCannot) {
  EditorFixture f;
  write_file(f.dir / "home/tracks/test/edinfo",
             "add_point 1 5 5\n"  // before any gradient: ignored
             "  add_gradient 1 2 3 4\n"
             "add_point 1 10 3\n"
             "add_point 0 0 1\n"  // out of order: sorted
             "add_point 0 5 nan\n"
             "add_point 0 inf 2\n"
             "add_point 0 10 9\n"  // a second point at the same distance: dropped
             "add_pointy 0 7 7\n"
             "# add_gradient 9 9 9 9\n"
             "add_gradient 1 2 x\n"
             "add_gradient 10 20 30 40\n"
             "add_point 7 3.5 -2\n"
             "add_gradient 1e39 0 1 1\n");
  f.prepare();
  ASSERT_EQ(f.e.gradients.size(), 2u);
  const Gradient& a = f.e.gradients[0];
  EXPECT_EQ(a.distance, (std::vector<float>{0, 10}));
  EXPECT_EQ(a.height, (std::vector<float>{1, 3}));
  EXPECT_EQ(a.type, (std::vector<uint8_t>{L, C}));
  EXPECT_EQ(f.e.gradients[1].type, (std::vector<uint8_t>{L}));  // only 1 means a curve
  EXPECT_EQ(f.e.gradient, 1);
  std::string text = edinfo_format(f.e);
  EXPECT_EQ(text,
            "add_gradient 1.000000 2.000000 3.000000 4.000000\n"
            "add_point 0 0.000000 1.000000\n"
            "add_point 1 10.000000 3.000000\n"
            "add_gradient 10.000000 20.000000 30.000000 40.000000\n"
            "add_point 0 3.500000 -2.000000\n");
  write_file(f.dir / "home/tracks/test/edinfo", text);
  f.prepare();
  EXPECT_EQ(edinfo_format(f.e), text);
  // A line longer than the reader takes is read in pieces and leaves nothing odd behind.
  write_file(f.dir / "home/tracks/test/edinfo", "add_gradient 0 0 1 1 " + std::string(3000, ' ') + "add_point 0 1 1\n");
  f.prepare();
  EXPECT_EQ(f.e.gradients.size(), 1u);
}

}  // namespace
