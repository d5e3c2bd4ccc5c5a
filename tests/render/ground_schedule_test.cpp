// The ground textures' bookkeeping without GL: ring windows, their reuse as
// the camera moves, what is drawn each frame and which texture covers a node.
#include <gtest/gtest.h>

#include <random>

#include "render/ground_schedule.h"

TEST(GroundSchedule, WindowOriginsFollowTheCameraWithinTheField) {
  struct Case {
    int camera, k, exponent, origin;
  } cases[] = {
      {0, 0, 8, 0},        // clamped at the low edge
      {100, 0, 8, 48},     // ((100 - 1) >> 1) - 1
      {100, 3, 8, 4},      // ((100 - 8) >> 4) - 1
      {100, 5, 8, 0},      // ((100 - 32) >> 6) - 1 = 0
      {511, 0, 8, 252},    // clamped at 2^8 - 4
      {511, 5, 8, 4},      // clamped at 2^3 - 4
      {300, 5, 7, 0},      // exponent 7: level 5 has one window position only
      {-1000000, 2, 8, 0}, // the camera "none" lies out of reach, clamped
  };
  for (const Case& c : cases)
    EXPECT_EQ(ground_window_origin(c.camera, c.k, c.exponent), c.origin) << c.camera << " level " << c.k;
}

TEST(GroundSchedule, WindowsNestAroundTheCamera) {
  std::mt19937 random(3);
  const int exponent = 8, field = 2 << exponent;
  for (int trial = 0; trial < 500; ++trial) {
    int cx = int(random() % unsigned(field)), cz = int(random() % unsigned(field));
    GroundSchedule g;
    ground_schedule_init(g, exponent, 0);
    ground_schedule_move(g, cx, cz);
    for (int k = 0; k < GROUND_RINGS; ++k) {
      int cells = 2 << k;  // height cells per level-k texture
      int x0 = g.rings[k].origin_x * cells, x1 = x0 + 4 * cells;
      int z0 = g.rings[k].origin_z * cells, z1 = z0 + 4 * cells;
      ASSERT_TRUE(cx >= x0 && cx < x1 && cz >= z0 && cz < z1) << "camera outside window " << k;
      if (k + 1 < GROUND_RINGS) {
        int c2 = 2 * cells;
        int px0 = g.rings[k + 1].origin_x * c2, pz0 = g.rings[k + 1].origin_z * c2;
        ASSERT_TRUE(x0 >= px0 && x1 <= px0 + 4 * c2 && z0 >= pz0 && z1 <= pz0 + 4 * c2) << "level " << k;
      }
    }
  }
}

TEST(GroundSchedule, AMovingWindowReusesTheTexturesOfCellsThatLeft) {
  GroundSchedule g;
  ground_schedule_init(g, 8, 0);
  ground_schedule_move(g, 200, 200);
  for (GroundRing& r : g.rings)
    for (GroundSlot& s : r.slot) s.rendered = true;
  GroundRing before = g.rings[2];
  // One level-2 texture (8 height cells) east: one column leaves, one enters.
  ground_schedule_move(g, 208, 200);
  const GroundRing& after = g.rings[2];
  EXPECT_EQ(after.origin_x, before.origin_x + 1);
  int fresh = 0;
  for (int s = 0; s < 16; ++s) {
    const GroundSlot& slot = after.slot[s];
    EXPECT_EQ(ground_slot_index(slot.tx, slot.tz), s);
    EXPECT_TRUE(ground_in_window(g, 2, slot.tx, slot.tz));
    if (!slot.rendered) {
      ++fresh;
      EXPECT_EQ(slot.tx, after.origin_x + 3);  // the column that entered
    }
  }
  EXPECT_EQ(fresh, 4);
}

TEST(GroundSchedule, JobsComeBaseFirstThenOnePerLevelThenTheOldestReshade) {
  GroundSchedule g;
  ground_schedule_init(g, 8, 2);
  // Before any camera: every base texture, nothing of the rings.
  std::vector<GroundJob> jobs = ground_schedule_jobs(g);
  ASSERT_EQ(jobs.size(), 16u);
  for (const GroundJob& j : jobs) {
    EXPECT_EQ(j.level, -1);
    ground_schedule_done(g, j);
  }
  ground_schedule_move(g, 256, 256);
  jobs = ground_schedule_jobs(g);
  ASSERT_EQ(jobs.size(), 4u);  // levels 5, 4, 3, 2
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(jobs[size_t(i)].level, 5 - i);
    EXPECT_EQ(jobs[size_t(i)].cells, 1 << (5 - i));
  }
  // Everything drawn: nothing to do until the ground changes.
  for (int frame = 0; frame < 16; ++frame)
    for (const GroundJob& j : ground_schedule_jobs(g)) ground_schedule_done(g, j);
  EXPECT_TRUE(ground_schedule_jobs(g).empty());
  // Changes at two frames: the oldest is drawn again first.
  g.frame = 100;
  ground_schedule_stamp(g, 10, 10, 10, 10);  // under base texture 0 only
  g.frame = 120;
  ground_schedule_stamp(g, 128, 128, 129, 129);  // under the camera: rings and a base texture
  EXPECT_EQ(ground_schedule_age(g), 20);
  jobs = ground_schedule_jobs(g);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].level, -1);
  EXPECT_EQ(jobs[0].index, 0);
  ground_schedule_done(g, jobs[0]);
  EXPECT_EQ(ground_schedule_age(g), 0);  // the rest went out of date this frame
}

TEST(GroundSchedule, FewGroundTextureLevelsUseBaseTexturesOnly) {
  GroundSchedule g;
  ground_schedule_init(g, 7, 6);
  ground_schedule_move(g, 100, 100);
  std::vector<GroundJob> jobs = ground_schedule_jobs(g);
  for (const GroundJob& j : jobs) EXPECT_EQ(j.level, -1);
  for (const GroundJob& j : jobs) ground_schedule_done(g, j);
  EXPECT_TRUE(ground_schedule_jobs(g).empty());
  EXPECT_EQ(ground_texture_for_node(g, 7, 50, 50).level, -1);
}

TEST(GroundSchedule, ANodeTakesTheFinestRenderedTextureThatHoldsIt) {
  GroundSchedule g;
  ground_schedule_init(g, 8, 1);
  ground_schedule_move(g, 256, 256);  // tile cell 128
  // Nothing rendered yet: the base texture.
  GroundJob j = ground_texture_for_node(g, 8, 128, 128);
  EXPECT_EQ(j.level, -1);
  EXPECT_EQ(j.index, 2 * 4 + 2);
  // Render levels 3 and 5 everywhere.
  for (int k : {3, 5})
    for (GroundSlot& s : g.rings[k].slot) s.rendered = true;
  j = ground_texture_for_node(g, 8, 128, 128);  // a finest node: level 3 is the finest rendered
  EXPECT_EQ(j.level, 3);
  EXPECT_TRUE(j.cell_x <= 128 && 128 < j.cell_x + j.cells);
  j = ground_texture_for_node(g, 4, 8, 8);  // a node of 16 tile cells: at least level 4, so 5
  EXPECT_EQ(j.level, 5);
  j = ground_texture_for_node(g, 8, 10, 10);  // far from the camera: outside every window
  EXPECT_EQ(j.level, -1);
  EXPECT_EQ(j.index, 0);
}
