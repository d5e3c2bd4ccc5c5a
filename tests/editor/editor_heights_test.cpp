// The height tools on an in-memory terrain: the brushes and their falloff,
// strokes measured against the committed heights, Smooth's running mean,
// Smudge, Snap, the undo ring and what it restores.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_fixture.h"

namespace {

float distance(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

// A 1024-wide field (513 x 513 points, spacing 2) seen at Zoom 1 in a
// 768-pixel window: a click with Strength 3, Radius 64 and Focus 0.5 raises
// points within 32/768 x 1024 of the cursor, by 8 inside half of that.
TEST(EditorBrush, RaiseFallsOffAndHoldingStillRaisesNothingMore) {
  EditorFixture f;
  EXPECT_FLOAT_EQ(editor_brush_radius(f.e), 32.0f / 768 * 1024);
  EXPECT_FLOAT_EQ(editor_brush_focus(f.e), 16.0f / 768 * 1024);
  f.point_at(600, 400);
  float cx, cz;
  editor_cursor(f.e, cx, cz);
  f.press();
  f.tics(1);
  std::vector<float> first = f.terrain().heights;
  f.tics(100);  // held still: the stroke steps again four times a second
  EXPECT_EQ(f.terrain().heights, first);
  f.release();
  float outer = editor_brush_radius(f.e), inner = editor_brush_focus(f.e);
  int n = f.terrain().size, inside = 0, between = 0;
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) {
      float D = distance(float(i) * 2, float(k) * 2, cx, cz), h = f.H(i, k);
      if (D < inner) {
        ASSERT_FLOAT_EQ(h, 8) << i << " " << k;
        ++inside;
      } else if (D < outer) {
        float t = (D - inner) / (outer - inner);
        ASSERT_NEAR(h, 8 * (1 - 3 * t * t + 2 * t * t * t), 1e-4) << i << " " << k;
        ++between;
      } else {
        ASSERT_EQ(h, 0) << i << " " << k;
      }
    }
  EXPECT_GT(inside, 100);
  EXPECT_GT(between, 300);
  EXPECT_EQ(f.e.status, "OK");  // committed at the release
  EXPECT_TRUE(editor_unsaved(f.e));
}

TEST(EditorBrush, SubModesKeepTheirSideOfTheCommittedHeights) {
  struct Case {
    int mode, submode;
    float expected;  // the height at the cursor after one click
  } cases[] = {
      {EDITOR_RAISE, EDITOR_ASSIGN, 8},     {EDITOR_LOWER, EDITOR_ASSIGN, -8},
      {EDITOR_RAISE, EDITOR_LOWER_ONLY, 0}, {EDITOR_LOWER, EDITOR_RAISE_ONLY, 0},
      {EDITOR_LOWER, EDITOR_LOWER_ONLY, -8}, {EDITOR_RAISE, EDITOR_RAISE_ONLY, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.submode);
    EditorFixture f;
    f.panel.value[EDITOR_ROW_SUBMODE] = c.submode;
    editor_set_mode(f.e, c.mode);
    f.stroke(600, 400);
    EXPECT_FLOAT_EQ(f.H(300, 200), c.expected);
  }
}

TEST(EditorBrush, AStrokeDragsACapsuleFromTheAnchor) {
  EditorFixture f;
  f.point_at(500, 400);
  f.press();
  f.tics(1);
  f.point_at(700, 400);
  f.tics(32);  // the second step, from the anchor left by the first
  f.release();
  for (int i = 250; i <= 350; i += 10) EXPECT_FLOAT_EQ(f.H(i, 200), 8) << i;
  EXPECT_FALSE(editor_anchor_set(f.e));  // the release unsets it
}

// Smooth keeps a running sum along each row: it must give the same means
// as summing every disc afresh.
TEST(EditorBrush, SmoothMatchesTheDiscMean) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 20);
  std::vector<float> field(513 * 513);
  for (float& h : field) h = u(rng);
  EditorFixture f(8, 2, [&](int i, int k) { return field[size_t(k) * 513 + size_t(i)]; });
  editor_set_mode(f.e, EDITOR_SMOOTH);
  f.panel.value[EDITOR_ROW_FOCUS] = 1;  // full strength everywhere inside the brush
  f.panel.value[EDITOR_ROW_STRENGTH] = std::log2(6.5);  // disc radius 6
  f.point_at(600, 400);
  float cx, cz;
  editor_cursor(f.e, cx, cz);
  f.press();
  f.tics(1);
  f.release();
  const int k = 6;
  int checked = 0;
  for (int row = 190; row <= 210; ++row)
    for (int col = 290; col <= 310; ++col) {
      if (distance(float(col) * 2, float(row) * 2, cx, cz) >= editor_brush_radius(f.e)) continue;
      double sum = 0;
      int count = 0;
      for (int j = -(k - 1); j <= k - 1; ++j) {
        int w = int(std::floor(std::sqrt(double(k * k - j * j))));
        for (int c = -w; c <= w; ++c) {
          sum += field[size_t(row + j) * 513 + size_t(col + c)];
          ++count;
        }
      }
      ASSERT_NEAR(f.H(col, row), sum / count, 1e-3) << col << " " << row;
      ++checked;
    }
  EXPECT_GT(checked, 300);
}

// Smudge pulls the ground from behind the stroke along with it.
TEST(EditorBrush, SmudgeCarriesHeightsFromTheLeash) {
  EditorFixture f(8, 2, [](int i, int) { return i < 300 ? 10.0f : 0.0f; });
  editor_set_mode(f.e, EDITOR_SMUDGE);
  f.point_at(596, 400);
  f.press();
  f.tics(1);  // the leash is still at the cursor: nothing yet
  EXPECT_EQ(f.H(305, 200), 0);
  f.point_at(612, 400);
  f.tics(32);
  f.release();
  EXPECT_GT(f.H(305, 200), 1);  // right of the step, raised from the left
  EXPECT_LT(f.H(305, 200), 10);
  EXPECT_EQ(f.H(300 + 60, 200), 0);  // out of the brush
  for (float h : f.terrain().heights) ASSERT_TRUE(h >= 0 && h <= 10);
}

// Heights a tool writes stay finite and within what the terrain file keeps.
TEST(EditorBrush, HeightsStayWithinTheStorableRange) {
  EditorFixture f(5, 2, [](int, int) { return 65530.0f; });
  f.panel.value[EDITOR_ROW_STRENGTH] = 5;
  f.panel.value[EDITOR_ROW_ZOOM] = -1;
  f.stroke(64, 64);
  for (float h : f.terrain().heights) ASSERT_LE(h, EDITOR_HEIGHT_LIMIT);
  EXPECT_FLOAT_EQ(f.H(32, 32), EDITOR_HEIGHT_LIMIT);
}

TEST(EditorSnap, BlocksLieOnTheirCornersPlane) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 20);
  std::vector<float> field(513 * 513);
  for (float& h : field) h = u(rng);
  EditorFixture f(8, 2, [&](int i, int k) { return field[size_t(k) * 513 + size_t(i)]; });
  editor_set_mode(f.e, EDITOR_SNAP);
  struct Case {
    float strength;  // Strength row: 2^strength against the spacing 2 decides the block
    int block;       // points per block side
  } cases[] = {{0, 1}, {1, 1}, {3, 4}, {4, 8}, {5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    f.panel.value[EDITOR_ROW_STRENGTH] = c.strength;
    f.point_at(601, 421);
    float x, z;
    editor_cursor(f.e, x, z);
    int i0, k0, size;
    editor_snap_bounds(f.e, x, z, i0, k0, size);
    EXPECT_EQ(size, c.block);
    EXPECT_EQ(i0 % size, 0);
    EXPECT_LE(float(i0) * 2, x);
    EXPECT_GT(float(i0 + size) * 2, x);
    f.press();
    f.tics(1);
    f.release();
    std::vector<float> h = f.terrain().heights;
    auto at = [&](int i, int k) { return h[size_t(k) * 513 + size_t(i)]; };
    // Points of the block are on the two triangles of its corners.
    float h00 = at(i0, k0), h10 = at(i0 + size, k0), h01 = at(i0, k0 + size), h11 = at(i0 + size, k0 + size);
    bool odd = ((i0 / size) + (k0 / size)) & 1;
    for (int k = k0; k <= k0 + size; ++k)
      for (int i = i0; i <= i0 + size; ++i) {
        float fu = float(i - i0) / float(size), fv = float(k - k0) / float(size), want;
        if (odd)
          want = fu + fv <= 1 ? h00 + fu * (h10 - h00) + fv * (h01 - h00)
                              : h11 + (1 - fu) * (h01 - h11) + (1 - fv) * (h10 - h11);
        else
          want = fv <= fu ? h10 + (1 - fu) * (h00 - h10) + fv * (h11 - h10)
                          : h01 + fu * (h11 - h01) + (1 - fv) * (h00 - h01);
        ASSERT_NEAR(at(i, k), want, 1e-4) << i << " " << k;
      }
    // Nothing outside it moved.
    EXPECT_EQ(at(i0 - 1, k0), field[size_t(k0) * 513 + size_t(i0) - 1]);
    EXPECT_EQ(at(i0 + size + 1, k0 + size + 1), field[size_t(k0 + size + 1) * 513 + size_t(i0 + size + 1)]);
    field = h;
  }
}

// A block larger than a tiny field reads its corners beyond the far edge
// from the edge itself.
TEST(EditorSnap, CornersBeyondTheGridAreReadAtItsEdge) {
  EditorFixture f(1, 2, [](int i, int k) { return float(i + k); });  // 5 x 5 points
  editor_set_mode(f.e, EDITOR_SNAP);
  f.panel.value[EDITOR_ROW_STRENGTH] = 5;  // a block of 8 points: past the grid
  f.panel.value[EDITOR_ROW_ZOOM] = -1;
  f.stroke(7.5f, 7.5f);
  for (float h : f.terrain().heights) ASSERT_TRUE(std::isfinite(h));
  // Corners (0, 0) = 0, (4, 0) = 4, (0, 4) = 4 and (4, 4) = 8 spread over 8 points.
  EXPECT_FLOAT_EQ(f.H(4, 4), 4);
  EXPECT_FLOAT_EQ(f.H(2, 0), 1);
}

// Three committed strokes and four Backspaces: the third brings back the
// loaded terrain, the fourth has nothing left to undo.
TEST(EditorUndo, RestoresTheLoadedTerrainAndSaysWhenItCannot) {
  EditorFixture f;
  std::vector<float> loaded = f.terrain().heights;
  f.stroke(500, 400);
  std::vector<float> one = f.terrain().heights;
  f.stroke(600, 400);
  f.stroke(700, 400);
  f.point_at(800, 600);
  f.key(8);
  EXPECT_EQ(f.e.status, "Undo!");
  f.key(8);
  EXPECT_EQ(f.terrain().heights, one);
  EXPECT_EQ(f.e.committed, one);
  f.key(8);
  EXPECT_EQ(f.terrain().heights, loaded);
  f.key(8);
  EXPECT_EQ(f.e.status, "No more undo levels!");
  EXPECT_EQ(f.terrain().heights, loaded);
}

TEST(EditorUndo, KeepsSevenLevels) {
  EditorFixture f;
  std::vector<std::vector<float>> after;
  for (int s = 0; s < 9; ++s) {
    f.stroke(400 + 40 * float(s), 400);
    after.push_back(f.terrain().heights);
  }
  int undone = 0;
  for (int s = 0; s < 10; ++s) {
    f.key(8);
    if (f.e.status != "Undo!") break;
    ++undone;
    EXPECT_EQ(f.terrain().heights, after[size_t(8 - undone)]);
  }
  EXPECT_EQ(undone, 7);
}

// The cached triangle normals and shading follow the undo: a rider never
// rides on the normals of the ground that was taken back.
TEST(EditorUndo, RefreshesTheNormalCacheAndTheShading) {
  EditorFixture f;
  f.stroke(600, 400);
  int triangle = terrain_triangle_at(f.terrain(), 600 + 22, 400);
  TerrainVec raised = terrain_triangle_normal(f.terrain(), triangle);
  EXPECT_LT(raised.y, 0.999f);
  f.terrain().shading[0] = 7;  // the snapshot holds the shading as committed
  f.key(8);
  TerrainVec flat = terrain_triangle_normal(f.terrain(), triangle);
  EXPECT_FLOAT_EQ(flat.y, 1);
  EXPECT_EQ(f.terrain().shading[0], 128);
  EXPECT_FLOAT_EQ(f.terrain().max_height, 0);
}

TEST(EditorUndo, IsRefusedUnderTheEditLock) {
  EditorFixture f;
  f.stroke(600, 400);
  std::vector<float> raised = f.terrain().heights;
  f.terrain().edit_lock = 1;
  f.key(8);
  EXPECT_EQ(f.terrain().heights, raised);
  f.stroke(700, 400);  // and edits are ignored
  EXPECT_EQ(f.terrain().heights, raised);
}

// A change made by something else (erosion) is noticed and committed.
TEST(EditorCommit, OutsideChangesNeedAnUpdate) {
  EditorFixture f;
  terrain_set_point(f.terrain(), 10, 10, 3);
  f.tics(1);
  EXPECT_EQ(f.e.status, "Update needed!");
  EXPECT_TRUE(f.e.uncommitted);
  f.key('u');
  EXPECT_EQ(f.e.status, "OK");
  EXPECT_EQ(f.e.committed[10 * 513 + 10], 3);
}

}  // namespace
