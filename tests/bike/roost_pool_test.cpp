// The roost pool: billboards made at load, emission, the per-tic flight of
// a particle and its billboard, landing, a full pool and the reset.
#include "bike/roost_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "bikerig/bike_rig.h"
#include "track/scenery.h"
#include "track/surface.h"

namespace {

constexpr double kTic = 1.0 / 128;

float ground_height(void*, float, float) { return 1.0f; }

struct Pool : ::testing::Test {
  Terrain terrain;
  Scenery scenery;
  RoostPool pool;
  RoostKind kind;
  void SetUp() override {
    bike_rig_terrain_shaped(terrain, 1, 2.0f, [](int, int) { return 1.0f; });
    SceneryHooks hooks;
    hooks.height = ground_height;
    scenery_begin(scenery, hooks);
    roost_pool_create(pool, scenery);
    kind.kind = ROOST_DIRT;
    kind.texture = 7;
    kind.size = 0.25f;
    kind.grow = 4;
    kind.drag = 0.5f;
  }
  // Live particles, walking the live list.
  std::set<int> live() const {
    std::set<int> out;
    for (int k = pool.live; k >= 0; k = pool.particles[size_t(k)].next) out.insert(k);
    return out;
  }
  const Billboard& slot_of(int particle) const {
    return scenery.billboards[size_t(pool.particles[size_t(particle)].slot)];
  }
};

TEST_F(Pool, TheBillboardsComeFirstAndStartBlank) {
  // Billboards added later (flaggers, scenery) follow the particles'.
  EXPECT_EQ(scenery_add_billboard(scenery, 3, 0, 3, 2, 1, ""), ROOST_POOL_SIZE);
  for (int k = 0; k < ROOST_POOL_SIZE; ++k) {
    EXPECT_EQ(pool.particles[size_t(k)].slot, k);
    const Billboard& b = scenery.billboards[size_t(k)];
    ASSERT_EQ(b.texture, 0u);
    ASSERT_EQ(b.y, 1.0f);  // the ground at (0, 0)
    ASSERT_EQ(b.size, 1.0f);
    ASSERT_EQ(b.aspect, 1.0f);
    ASSERT_EQ(b.a, 255);
  }
  EXPECT_EQ(pool.live_count, 0);
  EXPECT_EQ(scenery.billboard_sort.size(), 2 * scenery.billboards.size());
}

TEST_F(Pool, AParticleFliesGrowsFadesAndLands) {
  kind.colour[0] = 254, kind.colour[1] = 10, kind.colour[2] = 20, kind.colour[3] = 1;
  kind.fade[0] = 3, kind.fade[3] = -2;
  ASSERT_TRUE(roost_emit(pool, &scenery, {2, 5, 3}, {2, 0, -4}, kind));
  ASSERT_EQ(pool.live_count, 1);
  int k = pool.live;
  const Billboard& b = slot_of(k);
  EXPECT_EQ(b.texture, 7u);
  EXPECT_EQ(b.size, 0.25f);
  EXPECT_EQ(b.x, 2.0f);
  EXPECT_EQ(b.r, 254);

  roost_move(pool, &scenery, &terrain, kTic);
  const RoostParticle& p = pool.particles[size_t(k)];
  double m = 1 - 0.5 * kTic;
  EXPECT_NEAR(p.position.x, 2 + 2 * kTic, 1e-12);
  EXPECT_NEAR(p.position.y, 5, 1e-12);
  EXPECT_NEAR(p.velocity.x, 2 * m, 1e-12);
  EXPECT_NEAR(p.velocity.z, -4 * m, 1e-12);
  EXPECT_NEAR(p.velocity.y, -32 * kTic, 1e-12);
  // The billboard follows, 0.25 high at emission and 0.25 + 4/128 one tic later.
  EXPECT_FLOAT_EQ(b.x, float(p.position.x));
  EXPECT_FLOAT_EQ(b.size, float(0.25 + 4 * kTic));
  EXPECT_EQ(b.r, 255);  // clamped
  EXPECT_EQ(b.g, 10);
  EXPECT_EQ(b.a, 0);    // faded out (not drawn) but still flying
  EXPECT_EQ(b.texture, 7u);
  EXPECT_EQ(pool.live_count, 1);

  // Falling, it lands once below the ground (height 1 here).
  for (int tic = 0; tic < 128 * 3 && pool.live_count > 0; ++tic) roost_move(pool, &scenery, &terrain, kTic);
  EXPECT_EQ(pool.live_count, 0);
  EXPECT_EQ(pool.live, -1);
  EXPECT_EQ(b.texture, 0u);
  EXPECT_EQ(pool.free, k);  // back at the head of the free list
}

TEST_F(Pool, RisingParticlesBelowTheGroundFlyOnBrokenOnesGo) {
  ASSERT_TRUE(roost_emit(pool, &scenery, {2, 0.5, 3}, {0, 10, 0}, kind));
  ASSERT_TRUE(roost_emit(pool, &scenery, {2, 0.5, 3}, {0, -1, 0}, kind));
  ASSERT_TRUE(roost_emit(pool, &scenery, {NAN, 3, 3}, {0, 1, 0}, kind));
  int rising = pool.particles[size_t(pool.live)].next;
  rising = pool.particles[size_t(rising)].next;  // the first one thrown
  roost_move(pool, &scenery, &terrain, kTic);
  EXPECT_EQ(live(), std::set<int>{rising});
}

TEST_F(Pool, AFullPoolDropsTheNextParticleAndTheListsStayWhole) {
  for (int i = 0; i < ROOST_POOL_SIZE; ++i) ASSERT_TRUE(roost_emit(pool, &scenery, {2, 5, 3}, {0, 0, 0}, kind));
  EXPECT_FALSE(roost_emit(pool, &scenery, {2, 5, 3}, {0, 0, 0}, kind));
  EXPECT_EQ(pool.live_count, ROOST_POOL_SIZE);
  EXPECT_EQ(int(live().size()), ROOST_POOL_SIZE);
  // Half of them land (thrown down into the ground), the rest fly on; each
  // particle is on exactly one list.
  for (int k = 0; k < ROOST_POOL_SIZE; k += 2) pool.particles[size_t(k)].position.y = -5;
  roost_move(pool, &scenery, &terrain, kTic);
  EXPECT_EQ(pool.live_count, ROOST_POOL_SIZE / 2);
  std::set<int> seen = live();
  int free_count = 0;
  for (int k = pool.free; k >= 0; k = pool.particles[size_t(k)].next, ++free_count) EXPECT_TRUE(seen.insert(k).second);
  EXPECT_EQ(free_count, ROOST_POOL_SIZE / 2);
  EXPECT_EQ(int(seen.size()), ROOST_POOL_SIZE);
  EXPECT_TRUE(roost_emit(pool, &scenery, {2, 5, 3}, {0, 0, 0}, kind));
}

TEST_F(Pool, AResetLeavesNothingFromThePreviousTrack) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(roost_emit(pool, &scenery, {2, 5, 3}, {0, 1, 0}, kind));
  roost_pool_reset(pool, &scenery);
  EXPECT_EQ(pool.live_count, 0);
  EXPECT_EQ(pool.live, -1);
  for (int k = 0; k < ROOST_POOL_SIZE; ++k) ASSERT_EQ(scenery.billboards[size_t(k)].texture, 0u);
  // The free list is in pool order again.
  int k = pool.free;
  for (int expect = 0; expect < ROOST_POOL_SIZE; ++expect, k = pool.particles[size_t(k)].next) ASSERT_EQ(k, expect);
  EXPECT_EQ(k, -1);
}

TEST_F(Pool, WithoutBillboardsParticlesStillFly) {
  RoostPool bare;
  ASSERT_TRUE(roost_emit(bare, nullptr, {2, 5, 3}, {0, 0, 0}, kind));
  roost_move(bare, nullptr, &terrain, kTic);
  EXPECT_EQ(bare.live_count, 1);
  roost_move(bare, nullptr, nullptr, kTic);  // no ground: everything lands
  EXPECT_EQ(bare.live_count, 0);
}

}  // namespace
