// The scenery and surface tools: checkpoints and their switch points,
// billboard trails, statues, tile painting with its blends and looks, and
// decals with their selection and painting order.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_fixture.h"

namespace {

Checkpoint checkpoint(float x, float z, float size, float dx, float dz) {
  Checkpoint c{};
  c.size = size;
  c.position[0] = x;
  c.position[2] = z;
  c.direction[0] = dx;
  c.direction[2] = dz;
  return c;
}

// --- Timing Gate -------------------------------------------------------------------

TEST(EditorGates, DraggingTheHandleSetsDirectionAndSize) {
  EditorFixture f;
  f.track.gates.checkpoints = {checkpoint(400, 300, 10, 1, 0), checkpoint(600, 400, 10, 1, 0)};
  editor_set_mode(f.e, EDITOR_TIMING_GATE);
  f.point_at(610, 400);  // checkpoint 1's handle
  f.press();
  EXPECT_EQ(f.e.checkpoint, 1);
  EXPECT_EQ(f.e.pick, 2);
  f.point_at(600, 412);  // 12 units straight down the screen
  f.tics(1);
  f.release();
  const Checkpoint& c = f.track.gates.checkpoints[1];
  EXPECT_FLOAT_EQ(c.direction[0], 0);
  EXPECT_FLOAT_EQ(c.direction[2], 12);
  EXPECT_FLOAT_EQ(c.size, 12);
  EXPECT_EQ(f.terrain().modified, TERRAIN_MODIFIED_ALL);
  // The position moves it to the cursor at height 0.
  f.point_at(600, 400);
  f.press();
  EXPECT_EQ(f.e.pick, 1);
  f.point_at(640, 500);
  f.tics(3);
  f.release();
  EXPECT_FLOAT_EQ(c.position[0], 640);
  EXPECT_FLOAT_EQ(c.position[2], 500);
  // A handle dropped on its own checkpoint keeps the last side and size.
  f.point_at(640, 512);
  f.press();
  f.point_at(640, 500);
  f.tics(1);
  f.release();
  EXPECT_FLOAT_EQ(c.size, 12);
  // Inside a checkpoint's half disc picks it without dragging; elsewhere none.
  f.point_at(405, 300);
  f.press();
  f.release();
  EXPECT_EQ(f.e.checkpoint, 0);
  EXPECT_EQ(f.e.pick, 0);
  f.point_at(395, 300);  // behind it
  f.press();
  f.release();
  EXPECT_EQ(f.e.checkpoint, -1);
}

TEST(EditorGates, SwitchPoints) {
  EditorFixture f;
  GateSet& g = f.track.gates;
  for (int i = 0; i < 5; ++i) g.checkpoints.push_back(checkpoint(100 + 50 * float(i), 100, 10, 1, 0));
  g.sequence = {0, 1, 2, 100003, 4, 0, 1, 2, 3, 4};
  g.first_lap_length = 5;
  g.normal_lap_length = 5;
  g.first_lap_counted = 4;
  g.normal_lap_counted = 5;
  f.e.checkpoint = 3;
  EXPECT_EQ(gate_switch_status(f.e), "Switch Point: Mixed");
  gate_switch_point(f.e, true);
  EXPECT_EQ(g.sequence, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
  EXPECT_EQ(gate_switch_status(f.e), "Switch Point: Yes");
  EXPECT_EQ(g.first_lap_counted, 5);
  gate_switch_point(f.e, false);
  EXPECT_EQ(g.sequence, (std::vector<int>{0, 1, 2, 100003, 4, 0, 1, 2, 100003, 4}));
  EXPECT_EQ(gate_switch_status(f.e), "Switch Point: No");
  EXPECT_EQ(g.normal_lap_counted, 4);
  f.e.checkpoint = -1;
  EXPECT_EQ(gate_switch_status(f.e), "Gate not referenced");
}

// --- Billboards ------------------------------------------------------------------------

struct BillboardFixture : EditorFixture {
  BillboardFixture() {
    track.scenery.first_plain_billboard = 1;
    scenery_add_billboard(track.scenery, 0, 0, 0, 1, 1, "");  // a particle slot
    scenery_add_billboard(track.scenery, 400, 2, 400, 8, 0.5f, "#102030#@pine.png");
    editor_set_mode(e, EDITOR_BILLBOARDS);
  }
  std::vector<Billboard>& boards() { return track.scenery.billboards; }
};

TEST(EditorBillboards, PickThenDragATrailOfCopies) {
  BillboardFixture f;
  f.point_at(400, 400);
  f.press();
  f.release();
  EXPECT_EQ(f.e.billboard, 1);
  EXPECT_DOUBLE_EQ(f.panel.value[EDITOR_ROW_BILLBOARD_HEIGHT], 2);
  // A press where none stands places a copy; dragging lays more, one width apart.
  f.point_at(500, 500);
  f.press();
  for (int step = 1; step <= 60; ++step) {
    f.point_at(500 + float(step) * 2.0f / 3, 500);
    f.tics(1);
  }
  f.release();
  ASSERT_GE(f.boards().size(), 10u);
  for (size_t i = 2; i < f.boards().size(); ++i) {
    const Billboard& b = f.boards()[i];
    EXPECT_EQ(b.name, "@pine.png");
    EXPECT_EQ(b.r, 0x10);
    EXPECT_FLOAT_EQ(b.height, 2);
    for (size_t j = 2; j < i; ++j) EXPECT_GE(std::hypot(b.x - f.boards()[j].x, b.z - f.boards()[j].z), 4 - 1e-3) << i;
  }
  EXPECT_EQ(f.e.billboard, 1);  // the template stays current
}

TEST(EditorBillboards, AZeroSizeTemplateLaysNoTrail) {
  BillboardFixture f;
  f.boards()[1].size = 0;
  f.e.billboard = 1;
  f.point_at(500, 500);
  f.press();
  f.tics(100);
  f.release();
  EXPECT_EQ(f.boards().size(), 3u);  // the copy of the press, no more
}

TEST(EditorBillboards, DeletingKeepsTheCurrentOneInRange) {
  BillboardFixture f;
  scenery_add_billboard(f.track.scenery, 450, 0, 400, 8, 0.5f, "@oak.png");
  f.e.billboard = 2;  // the oak
  f.point_at(400, 400);
  f.key('x');
  ASSERT_EQ(f.boards().size(), 2u);
  EXPECT_EQ(f.e.billboard, 1);
  EXPECT_EQ(f.boards()[size_t(f.e.billboard)].name, "@oak.png");
  f.point_at(450, 400);
  f.key(127);
  EXPECT_EQ(f.boards().size(), 1u);
  EXPECT_EQ(f.e.billboard, 0);
  f.e.cx = f.e.cz = 100;  // particle slots are never deleted
  f.point_at(0, 0);
  f.key('x');
  EXPECT_EQ(f.boards().size(), 1u);
}

TEST(EditorBillboards, TheHeightRowLiftsTheCurrentOne) {
  BillboardFixture f;
  f.e.billboard = 1;
  editor_pointer(f.e, 1024, 768, 100, int((0.25f + 1.5f * 25 + 0.75f) * 12));  // the "Height" row
  f.key(f.e.keys.right);
  EXPECT_FLOAT_EQ(f.boards()[1].height, 0.25f);
  EXPECT_FLOAT_EQ(f.boards()[1].y, 0.25f);
}

// --- Statues ----------------------------------------------------------------------------

struct StatueFixture : EditorFixture {
  StatueFixture() {
    track.scenery.first_statue = 1;
    scenery_add_object(track.scenery, 350, 0, 350, 0, "@gate.jm", "@gate.png", "null");  // a gate's object
    editor_set_mode(e, EDITOR_STATUES);
  }
  int add(float x, float z, float angle = 0, const char* model = "@bale.jm") {
    return scenery_add_object(track.scenery, x, 0, z, angle, model, "@bale.png", "null");
  }
  std::vector<SceneryObject>& objects() { return track.scenery.objects; }
};

TEST(EditorStatues, InterpolateSpacesTheMiddleOnes) {
  StatueFixture f;
  f.add(400, 400);
  f.add(450, 480);
  f.add(420, 500);
  f.add(500, 401);
  f.add(480, 600);
  f.e.statue = 1;
  f.point_at(700, 700);
  f.key('i');
  for (int k = 2; k <= 4; ++k) {
    float w = float(k - 1) / 4;
    EXPECT_FLOAT_EQ(f.objects()[size_t(k)].x, 400 + 80 * w) << k;
    EXPECT_FLOAT_EQ(f.objects()[size_t(k)].z, 400 + 200 * w) << k;
  }
  EXPECT_EQ(f.objects_changed, 1);
  f.add(500, 500, 0, "@tent.jm");
  f.key('i');
  EXPECT_EQ(f.e.status, "Bad match for interpolate!");
}

TEST(EditorStatues, MoveTurnCopyAndDelete) {
  StatueFixture f;
  f.add(400, 400, 0.5f);
  f.add(500, 400, 4);  // upright, facing the viewer: no turning
  // The handle 4 marker units behind turns it; an upright one stays put.
  float u = editor_marker_unit(f.e);
  f.point_at(500 - 4 * u * std::sin(4.0f), 400 - 4 * u * std::cos(4.0f));
  f.press();
  EXPECT_EQ(f.e.statue, 2);
  EXPECT_EQ(f.e.pick, 2);
  f.point_at(480, 420);
  f.tics(1);
  f.release();
  EXPECT_FLOAT_EQ(f.objects()[2].angle, 4);
  f.point_at(400 - 4 * u * std::sin(0.5f), 400 - 4 * u * std::cos(0.5f));
  f.press();
  EXPECT_EQ(f.e.statue, 1);
  f.point_at(400, 420);  // behind it now along +z: it faces -z
  f.tics(1);
  f.release();
  EXPECT_NEAR(std::fabs(f.objects()[1].angle), 3.14159265f, 1e-5);
  // Dragging the object itself moves it and rebuilds the collision grid.
  int before = f.objects_changed;
  f.point_at(400, 400);
  f.press();
  f.point_at(420, 430);
  f.tics(2);
  f.release();
  EXPECT_FLOAT_EQ(f.objects()[1].x, 420);
  EXPECT_GT(f.objects_changed, before);
  // "d" copies the current one at the cursor.
  f.point_at(600, 600);
  f.key('d');
  ASSERT_EQ(f.objects().size(), 4u);
  EXPECT_FLOAT_EQ(f.objects()[3].x, 600);
  EXPECT_EQ(f.objects()[3].model_name, "@bale.jm");
  // "x" deletes statues only, and the current one stays in range.
  f.e.statue = 3;
  f.key('x');
  EXPECT_EQ(f.objects().size(), 3u);
  EXPECT_EQ(f.e.statue, 2);
  f.point_at(350, 350);
  f.key('x');
  EXPECT_EQ(f.objects().size(), 3u);  // the gate's object stays
}

TEST(EditorStatues, SnapToGradientNeverLeavesANumberThatIsNot) {
  StatueFixture f;
  f.add(400, 400, 0.5f);
  f.e.statue = 1;
  f.e.gradients.clear();
  Gradient g;
  g.x0 = 400;
  g.z0 = 400;  // the statue stands on the start
  g.x1 = 450;
  g.z1 = 400;
  g.distance = {0, 20, 50};
  g.height = {0, 0, 0};
  g.type = {0, 0, 0};
  f.e.gradients.push_back(g);
  f.e.gradient = 0;
  statue_snap_to_gradient(f.e);
  const SceneryObject& o = f.objects()[1];
  EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.z) && std::isfinite(o.angle));
  // Off the line but near a point's distance: along the ray to that distance, turned tangentially.
  f.objects()[1].x = 400;
  f.objects()[1].z = 419;
  statue_snap_to_gradient(f.e);
  EXPECT_NEAR(o.x, 400, 1e-4);
  EXPECT_NEAR(o.z, 420, 1e-4);
  EXPECT_NEAR(o.angle, std::atan2(400.0f - 420, 0.0f), 1e-5);
  // A zero-length gradient moves nothing.
  f.e.gradients[0].x1 = 400;
  float x = o.x;
  statue_snap_to_gradient(f.e);
  EXPECT_EQ(o.x, x);
}

// --- Tiles ------------------------------------------------------------------------------

// Surfaces named by their textures as the blend rules read them.
void surfaces(EditorFixture& f, std::initializer_list<const char*> textures) {
  SurfaceTable& table = f.track.surfaces;
  table.surfaces.clear();
  for (const char* t : textures) {
    Surface s;
    s.texture_name = t;
    s.name = surface_short_name(t);
    s.short_name = surface_short_name(t);
    table.surfaces.push_back(s);
  }
  surfaces_derive_blend_codes(table);
  f.terrain().tile_count = int(table.surfaces.size());
  f.prepare();
  editor_set_mode(f.e, EDITOR_TILEMAP);
  f.panel.value[EDITOR_ROW_RADIUS] = 1;  // a brush of less than a tile
}

int tile(EditorFixture& f, int i, int k) { return f.terrain().tiles[size_t(k) * size_t(f.terrain().tile_side) + size_t(i)]; }

// Paints tile (128, 128) of a field of A.
void paint_centre_tile(EditorFixture& f, int surface) {
  f.panel.value[EDITOR_ROW_TILE] = surface;
  f.stroke(257 * 2, 257 * 2);  // the tile's centre point
}

TEST(EditorTiles, NeighboursTakeTheBlendThatMatchesTheirCorners) {
  EditorFixture f;
  surfaces(f, {"@A.png", "@B.png", "@A-B-0011.png"});
  EXPECT_EQ(f.e.tile_max, 1);
  paint_centre_tile(f, 1);
  EXPECT_EQ(tile(f, 128, 128), 1);
  EXPECT_EQ(tile(f, 128, 127), 2);  // above: top corners A, bottom corners B
  EXPECT_EQ(tile(f, 128, 129), 0);  // below: no surface with top corners B
  EXPECT_EQ(tile(f, 127, 128), 0);
  EXPECT_EQ(tile(f, 127, 127), 0);
  EXPECT_EQ(f.terrain().modified, TERRAIN_MODIFIED_ALL);
  EditorFixture g;
  surfaces(g, {"@A.png", "@B.png", "@A-B-0011.png", "@A-B-1100.png"});
  paint_centre_tile(g, 1);
  EXPECT_EQ(tile(g, 128, 127), 2);
  EXPECT_EQ(tile(g, 128, 129), 3);
}

TEST(EditorTiles, AlternativeLooksAreChosenAtRandom) {
  EditorFixture f;
  surfaces(f, {"@A.png", "@B.png", "@B-alt1.png"});
  f.panel.value[EDITOR_ROW_TILE] = 1;
  f.panel.value[EDITOR_ROW_RADIUS] = 60;
  f.stroke(700, 700);
  int looks[3] = {0, 0, 0};
  for (uint8_t t : f.terrain().tiles) ++looks[t];
  EXPECT_GT(looks[1], 10);
  EXPECT_GT(looks[2], 10);
  // Only plain surfaces are offered, and nothing else is painted.
  f.panel.value[EDITOR_ROW_TILE] = 2;
  std::vector<uint8_t> before = f.terrain().tiles;
  f.stroke(600, 600);
  EXPECT_EQ(f.terrain().tiles, before);
}

// --- Decals -----------------------------------------------------------------------------

struct DecalFixture : EditorFixture {
  DecalFixture() {
    decals.push_back(decal("@ruts.png", 400, 400, 4));
    decals.push_back(decal("@ruts.png", 500, 400, 4));
    decals.push_back(decal("@pad.png", 600, 400, 10));
    editor_set_mode(e, EDITOR_DECALS);
    panel.value[EDITOR_ROW_ORIENTATION] = EDITOR_ORIENT_COPY;
  }
  static Decal decal(const char* name, float x, float z, float size) {
    Decal d;
    d.name = name;
    d.x = x;
    d.z = z;
    d.size = size;
    return d;
  }
};

TEST(EditorDecals, PlacedAtSpacingTowardsTheCursor) {
  DecalFixture f;
  f.e.decal = 0;
  f.point_at(400, 500);
  f.key('d');
  ASSERT_EQ(f.decals.size(), 4u);
  EXPECT_EQ(f.e.decal, 2);  // over the run of ruts the current one begins
  const Decal& d = f.decals[size_t(f.e.decal)];
  EXPECT_FLOAT_EQ(d.x, 400);
  EXPECT_FLOAT_EQ(d.z, 403);  // 4 x 0.75 towards the cursor
}

TEST(EditorDecals, TheLevelDecidesWhatANewDecalCovers) {
  struct Case {
    int level;
    int current;
    int index;  // where the new decal goes
  } cases[] = {{EDITOR_LEVEL_TOP, 0, 3},
               {EDITOR_LEVEL_BOTTOM, 2, 0},
               {EDITOR_LEVEL_OVER, 0, 2},   // after the run of ruts that follows decal 0
               {EDITOR_LEVEL_OVER, 2, 3},
               {EDITOR_LEVEL_UNDER, 1, 0},  // before the run of ruts that ends at decal 1
               {EDITOR_LEVEL_UNDER, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.current);
    DecalFixture f;
    f.panel.value[EDITOR_ROW_LEVEL] = c.level;
    EXPECT_EQ(decal_insert_index(f.e, c.current), c.index);
    f.e.decal = c.current;
    f.point_at(700, 700);
    f.key('d');
    EXPECT_EQ(f.e.decal, c.index);
    EXPECT_EQ(f.decals[size_t(c.index)].name, c.current == 2 ? "@pad.png" : "@ruts.png");
  }
}

TEST(EditorDecals, TheSelectionFollowsTheCurrentDecal) {
  DecalFixture f;
  f.point_at(400, 400);
  f.press();
  f.release();
  EXPECT_EQ(f.e.decal, 0);
  f.point_at(500, 400);
  f.key('m');
  EXPECT_EQ(f.e.selection, std::vector<int>{1});
  f.key('m');
  EXPECT_TRUE(f.e.selection.empty());
  f.key('m');
  // Drag the current decal: the selected one keeps its place beside it.
  f.point_at(400, 400);
  f.press();
  f.point_at(410, 420);
  f.tics(1);
  f.release();
  EXPECT_FLOAT_EQ(f.decals[1].x, 510);
  EXPECT_FLOAT_EQ(f.decals[1].z, 420);
  // "{" draws the selection in towards the current decal.
  f.key('{');
  EXPECT_FLOAT_EQ(f.decals[1].x, 410 + 100 * 0.9375f);
  // Deleting the current decal: the last of its kind becomes current, the selection empties.
  f.point_at(410, 420);
  f.key('x');
  ASSERT_EQ(f.decals.size(), 2u);
  EXPECT_EQ(f.e.decal, 0);
  EXPECT_EQ(f.decals[0].name, "@ruts.png");
  EXPECT_TRUE(f.e.selection.empty());
}

TEST(EditorDecals, PaintingLaysCopiesAndAZeroSizeDecalNone) {
  DecalFixture f;
  f.point_at(600, 600);  // nothing there: a copy of the current decal
  f.press();
  for (int step = 1; step <= 30; ++step) {
    f.point_at(600 + float(step) * 2, 600);
    f.tics(1);
  }
  f.release();
  EXPECT_GE(f.decals.size(), 3u + 15);
  DecalFixture g;
  g.decals[0].size = 0;
  g.point_at(600, 600);
  g.press();
  for (int step = 1; step <= 30; ++step) {
    g.point_at(600 + float(step) * 2, 600);
    g.tics(1);
  }
  g.release();
  EXPECT_EQ(g.decals.size(), 4u);
}

TEST(EditorDecals, HideDifferentLeavesOtherKindsAlone) {
  DecalFixture f;
  f.panel.value[EDITOR_ROW_HIDE_DIFFERENT] = 1;
  f.e.decal = 0;
  EXPECT_FALSE(decal_visible(f.e, 2));
  f.point_at(600, 400);
  f.key('x');
  EXPECT_EQ(f.decals.size(), 3u);
  f.panel.value[EDITOR_ROW_RADIUS] = 128;  // "X" over a wide brush
  f.point_at(450, 400);
  f.key('X');
  ASSERT_EQ(f.decals.size(), 1u);
  EXPECT_EQ(f.decals[0].name, "@pad.png");
}

}  // namespace
