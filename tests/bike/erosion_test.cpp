// Terrain deformation: a wheel's dig vector, strokes and where they split,
// the erode queue, the consumer on a small terrain (what is dug is
// deposited), and a ride on the physics world that leaves ruts.
#include "bike/erosion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bike/bike_spec.h"
#include "bike/sim_tic.h"
#include "bikerig/bike_rig.h"
#include "platform/messages.h"
#include "test_util.h"
#include "track/surface.h"
#include "track/terrain.h"

namespace {

// ---------------------------------------------------------------------------
// The dig vector of a wheel

// A wheel rolling along -z at 20 ft/s with 200 lbf of traction on flat ground.
ErosionWheelInput rolling() {
  ErosionWheelInput in;
  in.velocity[2] = -20;
  in.force[1] = 300;   // carried by the ground: projected away
  in.force[2] = -200;  // pushed forwards
  return in;
}

TEST(ErosionDig, WhenAWheelDigsAndHowHard) {
  struct Case {
    const char* name;
    void (*change)(SurfaceErosion& e, ErosionWheelInput& in);
    bool digs;
    double fx, fz;  // the dig vector when it digs
  } cases[] = {
      {"rolling past the on speed with a big force: full strength", [](SurfaceErosion&, ErosionWheelInput&) {}, true,
       0, -1},
      {"slower than the off speed: nothing", [](SurfaceErosion&, ErosionWheelInput& in) { in.velocity[2] = -9; },
       false, 0, 0},
      {"half way up the speed ramp: half the force, 0.125 + 0.875 x 0.5",
       [](SurfaceErosion&, ErosionWheelInput& in) { in.velocity[2] = -12.5; },
       true, 0, -(0.125 + 0.875 * 0.5)},
      {"the force along the ground normal is taken away",
       [](SurfaceErosion&, ErosionWheelInput& in) { in.force[2] = 0; }, false, 0, 0},
      {"force at the lower limit: nothing", [](SurfaceErosion&, ErosionWheelInput& in) { in.force[2] = -50; }, false,
       0, 0},
      {"equal off and on speeds: full at that speed",
       [](SurfaceErosion& e, ErosionWheelInput& in) {
         e.erode_off_speed = e.erode_on_speed = 20;
         in.force[2] = -100;
       },
       true, 0, -(0.125 + 0.875 * 0.5)},
      {"equal off and on speeds: nothing below it",
       [](SurfaceErosion& e, ErosionWheelInput& in) {
         e.erode_off_speed = e.erode_on_speed = 20.5;
       },
       false, 0, 0},
      {"equal force limits: a step", [](SurfaceErosion& e, ErosionWheelInput&) { e.erode_lower = e.erode_upper = 60; },
       true, 0, -1},
      {"equal slip limits with no slip: full slip scale",
       [](SurfaceErosion& e, ErosionWheelInput& in) {
         e.erode_slip_lower = e.erode_slip_upper = 0;
         in.force[2] = -60;  // 60 x 1.5 = 90 lbf
       },
       true, 0, -(0.125 + 0.875 * 0.4)},
      {"no ground speed (falling straight down): no sideways split, no NaN",
       [](SurfaceErosion&, ErosionWheelInput& in) {
         in.velocity[2] = 0;
         in.velocity[1] = -20;
         in.force[0] = 200;
         in.force[2] = 0;
       },
       true, 1, 0},
      {"sideways force scaled away", [](SurfaceErosion& e, ErosionWheelInput& in) {
         e.erode_lateral_scale = 0;
         in.force[0] = 500;
       },
       true, 0, -1},
      {"front wheel scale", [](SurfaceErosion& e, ErosionWheelInput& in) {
         e.erode_front_scale = 0.5f;
         in.front = true;
       },
       true, 0, -(0.125 + 0.875 * 0.5)},
      {"a zero normal projects nothing", [](SurfaceErosion&, ErosionWheelInput& in) {
         in.normal[1] = 0;
         in.force[1] = 0;
       },
       true, 0, -1},
  };
  for (const Case& c : cases) {
    SurfaceErosion e;  // defaults: off 10, on 15, lower 50, upper 150, slip 0..5 scaled 1..1.5
    e.erode_slip_scale = 1;
    ErosionWheelInput in = rolling();
    c.change(e, in);
    if (e.erode_slip_lower == e.erode_slip_upper) e.erode_slip_scale = 1.5f;
    double dig[2] = {9, 9};
    ErosionWheelLog log;
    bool digs = erosion_wheel_dig(e, in, dig, log);
    EXPECT_EQ(digs, c.digs) << c.name;
    EXPECT_TRUE(std::isfinite(log.fx) && std::isfinite(log.pfz)) << c.name;
    if (!digs || !c.digs) continue;
    EXPECT_NEAR(dig[0], c.fx, 1e-9) << c.name;
    EXPECT_NEAR(dig[1], c.fz, 1e-9) << c.name;
  }
}

TEST(ErosionDig, TheLogShowsTheForceOnTheGround) {
  SurfaceErosion e;
  e.erode_slip_scale = 1;
  ErosionWheelInput in = rolling();
  in.force[0] = 30;  // to the wheel's right (+x), travelling -z: l = (-tz, tx) = (1, 0)
  in.slip[0] = 3, in.slip[2] = -4;
  double dig[2];
  ErosionWheelLog log;
  ASSERT_TRUE(erosion_wheel_dig(e, in, dig, log));
  EXPECT_DOUBLE_EQ(log.speed, 20);
  EXPECT_DOUBLE_EQ(log.slip, 5);
  EXPECT_DOUBLE_EQ(log.fx, -30);
  EXPECT_DOUBLE_EQ(log.fz, -200);
  EXPECT_DOUBLE_EQ(log.pfx, -30);
  EXPECT_DOUBLE_EQ(log.pfz, -200);
}

// ---------------------------------------------------------------------------
// Strokes

struct Sent {
  std::vector<std::vector<uint8_t>> packets;
};

bool keep(void* context, const uint8_t* packet, size_t length) {
  static_cast<Sent*>(context)->packets.emplace_back(packet, packet + length);
  return true;
}

struct Strokes : ::testing::Test {
  Erosion e;
  Sent sent;
  WheelStroke s;
  const double size = 4096;
  void SetUp() override {
    erosion_init(e);
    e.hooks.context = &sent;
    e.hooks.send = keep;
  }
  void add(double x, double z, int64_t tic, double fx = 0, double fz = -1) {
    double dig[2] = {fx, fz};
    erosion_stroke_add(e, s, x, z, dig, tic, size);
  }
  std::vector<ErosionSample> packet(size_t i) {
    std::vector<ErosionSample> out;
    EXPECT_TRUE(erosion_packet_read(sent.packets.at(i).data(), sent.packets[i].size(), size, out));
    return out;
  }
};

TEST_F(Strokes, SamplesAreAveragedOverAFootOrSixteenTics) {
  // Half a foot a tic: two tics make a foot.
  for (int t = 0; t < 7; ++t) add(100, 100 - 0.5 * t, t, 0.2 * (t % 2), -0.5);
  ASSERT_EQ(s.count, 3);
  EXPECT_DOUBLE_EQ(s.samples[0].z, 99.75);
  EXPECT_EQ(s.samples[0].weight, 2);
  EXPECT_DOUBLE_EQ(s.samples[0].fx, 0.1);
  EXPECT_DOUBLE_EQ(s.samples[1].z, 98.75);
  EXPECT_EQ(s.pending, 1);
  // Standing still: sixteen tics make one sample, packed as 15.
  WheelStroke still;
  s = still;
  for (int t = 0; t < 17; ++t) add(50, 50, t);
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.samples[0].weight, 16);
  erosion_stroke_idle(e, s, 16 + 65, size);
  ASSERT_EQ(sent.packets.size(), 1u);
  std::vector<ErosionSample> out = packet(0);
  ASSERT_EQ(out.size(), 2u);  // the average and the pending sample
  EXPECT_EQ(out[0].weight, 15);
  EXPECT_EQ(out[1].weight, 1);
  EXPECT_EQ(s.count + s.pending, 0);
}

TEST_F(Strokes, AStrokeSplitsAtSixtyFourSamples) {
  // A foot and a half a tic: every sample is an average of its own.
  for (int t = 0; t < 66; ++t) add(200, 1000 - 1.5 * t, t);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0].size(), 17u + 4 * 63);
  std::vector<ErosionSample> out = packet(0);
  EXPECT_NEAR(out[63].z, 1000 - 1.5 * 63, 0.01);
  EXPECT_EQ(s.count, 1);  // the 65th began the next stroke
}

TEST_F(Strokes, AStrokeSplitsWhereItsStepsWouldSpreadOverSixtyFourFeet) {
  for (int t = 0; t < 11; ++t) add(300 + 1.5 * t, 300, t);
  add(300 + 1.5 * 10 + 70, 300, 11);  // a step 68.5 ft longer than the others
  add(300 + 1.5 * 10 + 72, 300, 12);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(packet(0).size(), 11u);
  ASSERT_EQ(s.count, 1);
  EXPECT_DOUBLE_EQ(s.samples[0].x, 300 + 15 + 70);
}

TEST_F(Strokes, AnIdleWheelSendsItsStrokeAfterSixtyFourTics) {
  for (int t = 0; t < 5; ++t) add(400, 400 - 2.0 * t, t);
  erosion_stroke_idle(e, s, 4 + 64, size);
  EXPECT_TRUE(sent.packets.empty());
  erosion_stroke_idle(e, s, 4 + 65, size);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(packet(0).size(), 5u);
  erosion_stroke_idle(e, s, 1000, size);  // nothing left to send
  EXPECT_EQ(sent.packets.size(), 1u);
}

TEST_F(Strokes, OfflineAStrokeGoesStraightIntoTheQueue) {
  e.hooks.send = nullptr;
  for (int t = 0; t < 5; ++t) add(400, 400 - 2.0 * t, t);
  erosion_stroke_idle(e, s, 100, size);
  EXPECT_EQ(erode_queue_length(e.queue), 5);
}

// ---------------------------------------------------------------------------
// The queue

TEST(ErodeQueue, StaysInsideTheRingUnderAnyPacketStream) {
  std::vector<std::string> posted;
  message_set_sink([](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); }, &posted);
  Erosion e;
  erosion_init(e);
  Terrain t;
  bike_rig_terrain_shaped(t, 2, 1.0f, [](int, int) { return 0.0f; });
  SurfaceTable surfaces;
  std::mt19937 random(7);
  std::vector<uint8_t> bytes;
  int refused = 0, queued = 0;
  for (int round = 0; round < 12000; ++round) {
    // Random bytes, some shaped like packets of up to 120 samples.
    size_t length = random() % 4 == 0 ? random() % 40 : 17 + 4 * (random() % 120);
    bytes.resize(length);
    for (uint8_t& b : bytes) b = uint8_t(random());
    if (!bytes.empty() && random() % 3 != 0) bytes[0] = 1;
    int n = erosion_packet_in(e, bytes.data(), bytes.size(), 8);
    if (n < 0) ++refused;
    else queued += n;
    ASSERT_LT(e.queue.head, uint32_t(ERODE_QUEUE_SIZE));
    ASSERT_LE(e.queue.count, uint32_t(ERODE_QUEUE_SIZE));
    if (round % 200 == 0) erosion_consume(e, t, surfaces, nullptr, 1024, round);
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(e.queue.count, uint32_t(ERODE_QUEUE_SIZE));  // it filled up
  EXPECT_EQ(std::count(posted.begin(), posted.end(), "Erode queue full!"), 1);
  // Draining wraps the ring round and leaves it empty and usable.
  while (e.queue.count > 0) erosion_consume(e, t, surfaces, nullptr, 1024, 0);
  EXPECT_TRUE(erode_queue_push(e.queue, ErodeEntry{}));
  EXPECT_EQ(erode_queue_length(e.queue), 1);
  for (float h : t.heights) ASSERT_TRUE(std::isfinite(h));
  message_set_sink(nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// The consumer

struct Dig : ::testing::Test {
  Terrain t;
  SurfaceTable surfaces;
  Erosion e;
  void SetUp() override { ground([](int, int) { return 10.0f; }); }
  // A 65 x 65 terrain, 1 ft apart, with one surface.
  void ground(const std::function<float(int, int)>& height) {
    bike_rig_terrain_shaped(t, 5, 1.0f, height);
    t.base_heights = t.heights;
    terrain_bits_init(t.reshade, size_t(t.size) * size_t(t.size), false);
    terrain_bits_init(t.changed_tiles, size_t(t.tile_side) * size_t(t.tile_side), false);
    surfaces.surfaces.assign(1, Surface{});
    SurfaceErosion& s = surfaces.surfaces[0].erosion;
    s.erode_limit_count = 1;
    s.erode_limit_outer[0] = s.erode_limit_inner[0] = 1;
    erosion_init(e);
  }
  SurfaceErosion& params() { return surfaces.surfaces[0].erosion; }
  double total() const { return std::accumulate(t.heights.begin(), t.heights.end(), 0.0); }
  double at(int i, int k) const { return t.heights[size_t(k) * size_t(t.size) + size_t(i)]; }
  void queue(float x, float z, float fx, float fz, int weight = 4, int count = 1) {
    for (int n = 0; n < count; ++n) ASSERT_TRUE(erode_queue_push(e.queue, ErodeEntry{x, z, fx, fz, weight}));
  }
};

constexpr int kStrength = 10 * EROSION_STRENGTH_UNIT;  // k0 = 10 / 2048

TEST_F(Dig, WhatIsDugIsDepositedBehind) {
  params().erode_displacement = 10;  // the deposit clear of the dig
  double before = total();
  queue(22, 22, 0, -1);  // dug pushing towards -z: the soil goes 10 ft to +z
  ASSERT_EQ(erosion_consume(e, t, surfaces, nullptr, kStrength, 0), 1);
  double k0 = 10.0 / 2048;
  // The point itself: w x A + B, both at full falloff.
  EXPECT_NEAR(at(22, 22), 10 - (4 * 1 * k0 + 0.125 * k0), 1e-5);
  EXPECT_LT(at(22, 19), 10);
  EXPECT_GT(at(22, 32), 10);  // the deposit point
  EXPECT_GT(at(22, 34), 10);
  EXPECT_EQ(at(22, 27), 10);  // between the two
  EXPECT_EQ(at(30, 22), 10);  // beside
  EXPECT_GT(e.totals.dug, 0);
  // The heights are floats: each point's change is rounded once.
  EXPECT_NEAR(e.totals.deposited, e.totals.dug, 1e-4 * e.totals.dug);
  EXPECT_NEAR(total(), before, 1e-3);
  // The renderer finds the change: the tiles around the point and the
  // reshade bits of the points.
  std::vector<int> tiles;
  terrain_take_changed_tiles(t, tiles);
  EXPECT_NE(std::find(tiles.begin(), tiles.end(), 11 * t.tile_side + 11), tiles.end());
  EXPECT_NE(std::find(tiles.begin(), tiles.end(), 16 * t.tile_side + 11), tiles.end());
  EXPECT_EQ(std::find(tiles.begin(), tiles.end(), 11 * t.tile_side + 20), tiles.end());
  EXPECT_TRUE(terrain_bit(t.reshade, size_t(22) * size_t(t.size) + 22));
  tiles.clear();
  EXPECT_EQ(terrain_take_changed_tiles(t, tiles), 0);
}

TEST_F(Dig, ManyDigPointsKeepTheVolume) {
  double before = total();
  std::mt19937 random(11);
  for (int n = 0; n < 300; ++n) {
    float a = float(random() % 628) / 100;
    queue(20 + float(random() % 2400) / 100, 20 + float(random() % 2400) / 100, 0.9f * std::sin(a), 0.9f * std::cos(a),
          1 + int(random() % 15));
  }
  while (e.queue.count > 0) erosion_consume(e, t, surfaces, nullptr, kStrength, 0);
  EXPECT_EQ(e.totals.processed + e.totals.skipped, 300);
  EXPECT_GT(e.totals.dug, 0.05);
  EXPECT_NEAR(e.totals.deposited, e.totals.dug, 1e-3 * e.totals.dug);
  EXPECT_NEAR(total(), before, 1e-2);
}

TEST_F(Dig, SteepDepositsAreSkippedAndDownhillDigsHarder) {
  // Ground rising 1 ft per ft along +z: depositing behind (+z) is uphill.
  ground([](int, int k) { return float(k); });
  std::vector<float> before = t.heights;
  queue(32, 32, 0, -1);
  erosion_consume(e, t, surfaces, nullptr, kStrength, 0);
  EXPECT_EQ(t.heights, before);
  EXPECT_EQ(e.totals.skipped, 1);
  // Slope 0.25: allowed, and pushing downhill (towards -z) digs harder than uphill.
  ground([](int, int k) { return 0.25f * float(k); });
  params().erode_downhill_scale = 4;
  before = t.heights;
  queue(20, 32, 0, -1);  // deposit uphill
  queue(44, 32, 0, 1);   // deposit downhill
  erosion_consume(e, t, surfaces, nullptr, kStrength, 0);
  ASSERT_EQ(e.totals.processed, 2);
  double up = before[32 * 65 + 20] - at(20, 32), down = before[32 * 65 + 44] - at(44, 32);
  // k = k0 (1 + 4 x 0.5 / 2) for the downhill one (half a foot lower over 2 ft).
  EXPECT_NEAR(down / up, 2.0, 0.01);
}

TEST_F(Dig, AZeroDigVectorAndEqualLimitDepthsStayNumbers) {
  // No dig direction (exactly what a packet carries as 0): no deposit
  // offset, nothing divided by zero.
  queue(32, 32, 0, 0);
  // Ground already dug 1 ft deep under a table with two limits at the same
  // depth (not from a file, which refuses them) and one deeper.
  SurfaceErosion& s = params();
  s.erode_limit_count = 3;
  float depths[3] = {0.5f, 0.5f, 2}, outers[3] = {1, 0.5f, 0}, inners[3] = {1, 0.5f, 0};
  for (int i = 0; i < 3; ++i)
    s.erode_limit_depth[i] = depths[i], s.erode_limit_outer[i] = outers[i], s.erode_limit_inner[i] = inners[i];
  for (float& h : t.base_heights) h += 1;
  s.erode_displacement = 10;  // the deposit clear of the dig
  queue(16, 16, 0.7f, 0.7f);
  erosion_consume(e, t, surfaces, nullptr, kStrength, 0);
  EXPECT_EQ(e.totals.processed, 2);
  for (float h : t.heights) ASSERT_TRUE(std::isfinite(h));
  EXPECT_LT(at(32, 32), 10);
  // Dug 1 ft: between (0.5: 0.5) and (2: 0), a third of the way: 1/3 of the depth.
  double k0 = 10.0 / 2048;
  EXPECT_NEAR(10 - at(16, 16), (4 * k0 + 0.125 * k0) / 3, 2e-4);
}

TEST_F(Dig, TheBudgetGrowsWithTheQueue) {
  struct Case {
    int queued, consumed;
  } cases[] = {{1, 1}, {3, 3}, {600, 5}, {8192, 4 + 16}, {20000, 4 + 39 + (312 - 128)}};
  for (const Case& c : cases) {
    erosion_init(e);
    for (int n = 0; n < c.queued; ++n) queue(2, 2, 0, 0.2f);
    EXPECT_EQ(erosion_consume(e, t, surfaces, nullptr, kStrength, 0), c.consumed) << c.queued;
  }
  // Strength 0: nothing is consumed.
  EXPECT_EQ(erosion_consume(e, t, surfaces, nullptr, 0, 0), 0);
}

TEST_F(Dig, DigPointsNextToTheRiderWaitUpToTwoSeconds) {
  double rider[2] = {30, 30};
  queue(35, 38, 0, -1);   // within 10 ft in x and z
  queue(50, 50, 0, -1);   // behind it in the queue, far away
  int64_t tic = 1000;
  EXPECT_EQ(erosion_consume(e, t, surfaces, rider, kStrength, tic), 0);
  EXPECT_EQ(e.deadline, tic + ERODE_DEFERRAL_TICS);
  EXPECT_EQ(erosion_consume(e, t, surfaces, rider, kStrength, tic + 255), 0);
  EXPECT_EQ(e.deadline, tic + ERODE_DEFERRAL_TICS);  // kept: nothing was processed
  EXPECT_EQ(erosion_consume(e, t, surfaces, rider, kStrength, tic + 256), 2);
  EXPECT_EQ(e.deadline, -1);
  // Far from the rider, or with no rider, nothing waits.
  queue(35, 38, 0, -1);
  EXPECT_EQ(erosion_consume(e, t, surfaces, nullptr, kStrength, tic), 1);
  // A long queue waits for no one.
  erosion_init(e);
  queue(35, 38, 0, -1, 4, ERODE_QUEUE_NO_DEFERRAL + 1);
  EXPECT_GT(erosion_consume(e, t, surfaces, rider, kStrength, tic), 0);
}

// ---------------------------------------------------------------------------
// A ride

struct Ride : ::testing::Test {
  TempDir dir;
  BikeRig rig;
  SimWorld w;
  Erosion e;
  void SetUp() override {
    ASSERT_TRUE(bike_rig_open(rig, dir.path, 8, 2.0f));
    rig.terrain.base_heights = rig.terrain.heights;
    rig.surfaces.surfaces.assign(1, Surface{});
    SurfaceErosion& s = rig.surfaces.surfaces[0].erosion;
    s.erode_limit_count = 1;
    s.erode_limit_outer[0] = s.erode_limit_inner[0] = 1;
    s.erode_inner_depth = 4;
    s.erode_inner_radius = 3;
    w.physics = &rig.physics;
    w.shapes = &rig.shapes;
    w.terrain = &rig.terrain;
    w.surfaces = &rig.surfaces;
    w.hooks.context = this;
    w.hooks.erosion = [](void* c, int slot, BikeSim& bike, int wheel) {
      Ride& r = *static_cast<Ride*>(c);
      erosion_tic_wheel(r.e, r.w, slot, bike, wheel);
    };
    erosion_init(e);
  }
  void TearDown() override {
    sim_world_clear(w);
    bike_rig_close(rig);
  }
};

TEST_F(Ride, AccelerationCutsRutsWhereTheWheelsWent) {
  BikeSim& b = *sim_slot_add(w, 0, 0, SIM_ROBOT, false);
  bike_sim_move(b, 512 - b.model->frame_position[0], 0, 900 - b.model->frame_position[2]);
  sim_race_start(w);
  w.erosion_level = 20 * EROSION_STRENGTH_UNIT;
  std::vector<std::array<double, 2>> track;  // where the rear wheel touched
  for (int tic = 0; tic < 128 * 4; ++tic) {
    BikeInput in;
    in.throttle = 1;
    in.shift = tic % 128 == 100 ? 1 : 0;
    bike_set_input(b, in);
    sim_tic(w);
    if (b.wheel[1].depth > 0) track.push_back({b.wheel[1].point.x, b.wheel[1].point.z});
    if (tic % 2 == 0) erosion_frame(e, w, rig.terrain, rig.surfaces);
  }
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  ASSERT_LT(p[2], 900 - 60) << "the bike rode off";
  ASSERT_FALSE(bike_sim_crashed(b));
  // Whatever strokes are left are finished once the wheel lifts, then the
  // queue is drained.
  for (int i = 0; i < 2; ++i) b.wheel[i].depth = 0;
  for (int i = 0; i < 2; ++i) erosion_tic_wheel(e, w, 0, b, i);
  w.tic += 100;
  for (int i = 0; i < 2; ++i) erosion_tic_wheel(e, w, 0, b, i);
  while (e.queue.count > 0) erosion_consume(e, rig.terrain, rig.surfaces, nullptr, w.erosion_level, w.tic);
  EXPECT_GT(e.totals.processed, 20);
  EXPECT_NEAR(e.totals.deposited, e.totals.dug, 1e-4 * e.totals.dug);

  // Along the wheels' path (past the first few feet) the ground is lower
  // than it was; well to the side it is untouched.
  int lowered = 0, samples = 0;
  for (size_t i = track.size() / 4; i < track.size(); i += 16) {
    double x = track[i][0], z = track[i][1];
    ++samples;
    if (terrain_height(rig.terrain, float(x), float(z)) < -0.01) ++lowered;
    EXPECT_EQ(terrain_height(rig.terrain, float(x + 20), float(z)), 0.0f);
  }
  EXPECT_GT(samples, 10);
  EXPECT_GT(lowered, samples * 3 / 4) << lowered << " of " << samples;
}

TEST_F(Ride, TheErosionLogFollowsTheLocalRider) {
  BikeSim& b = *sim_slot_add(w, 3, 0, SIM_LOCAL, false);
  bike_sim_move(b, 512 - b.model->frame_position[0], 0, 900 - b.model->frame_position[2]);
  sim_race_start(w);
  w.erosion_level = EROSION_STRENGTH_UNIT;
  e.log.flags = 1;
  e.log.spacing = 10;
  for (int tic = 0; tic < 128 * 3; ++tic) {
    BikeInput in;
    in.throttle = 1;
    in.shift = tic % 128 == 100 ? 1 : 0;
    bike_set_input(b, in);
    sim_tic(w);
  }
  // The first entry at once (an empty log is far away), then one each time
  // the frame is more than 10 ft from the newest.
  const dReal* p = dBodyGetPosition(b.body[BIKE_FRAME]);
  double ridden = 900 - p[2];
  ASSERT_GT(ridden, 40);
  const std::vector<ErosionLogEntry>& log = e.log.entries;
  EXPECT_GE(int(log.size()), int(ridden / 10.5));
  EXPECT_LE(int(log.size()), int(ridden / 10) + 1);
  for (size_t i = 1; i < log.size(); ++i) {
    double dx = log[i].x - log[i - 1].x, dy = log[i].y - log[i - 1].y, dz = log[i].z - log[i - 1].z;
    EXPECT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), 10) << i;
  }
  ASSERT_FALSE(log.empty());
  const std::string& text = log.back().text;
  EXPECT_EQ(text.rfind("front:\nspeed=", 0), 0u) << text;
  size_t rear = text.find("rear:\nspeed=");
  ASSERT_NE(rear, std::string::npos) << text;
  double speed = 0;
  ASSERT_EQ(sscanf(text.c_str() + rear, "rear:\nspeed=%lf", &speed), 1);
  EXPECT_GT(speed, 10);
  EXPECT_NE(text.find("\npfz="), std::string::npos);
  EXPECT_LE(text.size(), size_t(EROSION_LOG_TEXT));

  // Logging off: nothing more.
  e.log.flags = 0;
  size_t count = log.size();
  for (int tic = 0; tic < 128; ++tic) sim_tic(w);
  EXPECT_EQ(log.size(), count);
}

}  // namespace
