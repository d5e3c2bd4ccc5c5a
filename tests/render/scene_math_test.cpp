// The scene's arithmetic without GL: projection extents, billboard keys,
// sorting and grouping, ghost opacity, the flare test and the cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "render/billboards.h"
#include "render/scene.h"
#include "render/scene_parts.h"
#include "render/view_camera.h"
#include "track/scenery.h"
#include "terrain_fixture.h"

TEST(SceneMath, WideScreensShowTheSameHeightAndMoreToTheSides) {
  float hx43, hy43, hx169, hy169, hxtall, hytall;
  projection_extents(1024, 768, 110, hx43, hy43);
  projection_extents(1280, 720, 110, hx169, hy169);
  projection_extents(600, 800, 110, hxtall, hytall);
  float f = std::tan(110 * 3.14159265f / 360);
  EXPECT_NEAR(hx43, f, 1e-5f);
  EXPECT_NEAR(hy43, 0.75f * f, 1e-5f);
  EXPECT_NEAR(hy169, hy43, 1e-5f);
  EXPECT_NEAR(hx169, f * 0.75f * 1280 / 720, 1e-5f);
  EXPECT_GT(hx169, hx43);
  EXPECT_NEAR(hxtall, f, 1e-5f);  // narrower than 4:3: the width keeps the angle
  EXPECT_NEAR(hytall, f * 800 / 600, 1e-5f);
}

TEST(SceneMath, BillboardKeysKeepTheirOrderFarFromTheCamera) {
  const float camera[3] = {100, 5, 100}, z[3] = {0, 0, 1};  // looking along -z
  // Depths along the view, in front (negative) and behind, near and very far.
  const float depths[] = {-1e7f, -40000, -16385, -200, -2, 0, 3, 16385, 50000};
  std::vector<uint32_t> keys;
  for (float d : depths) {
    const float p[3] = {camera[0] + 7, camera[1], camera[2] + d};
    keys.push_back(billboard_key(p, camera, z, 0));
  }
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << "depth " << depths[i];
  const float at[3] = {camera[0], camera[1], camera[2]};
  EXPECT_EQ(billboard_key(at, camera, z, 0), BILLBOARD_CAMERA_KEY);
  // A particle one width nearer: a lifted key at the same place sorts later.
  const float p[3] = {camera[0], camera[1], camera[2] - 10};
  EXPECT_EQ(billboard_key(p, camera, z, 2) - billboard_key(p, camera, z, 0), 2048u);
  const float nan[3] = {NAN, 0, 0};
  EXPECT_EQ(billboard_key(nan, camera, z, 0), 0u);
}

TEST(SceneMath, RadixSortIsAStableAscendingSort) {
  std::mt19937 random(5);
  std::vector<BillboardEntry> entries, scratch;
  for (uint32_t i = 0; i < 3000; ++i) entries.push_back({uint32_t(random()) % 50000u * 97u, i});
  entries.push_back({0xFFFFFFFFu, 3000});
  entries.push_back({0, 3001});
  std::vector<BillboardEntry> want = entries;
  std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  billboard_radix_sort(entries, scratch);
  ASSERT_EQ(entries.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(entries[i].key, want[i].key);
    ASSERT_EQ(entries[i].index, want[i].index);
  }
}

TEST(SceneMath, GroupingMovesALikeTextureForwardOnlyPastBillboardsItDoesNotOverlap) {
  // Five billboards back to front; textures A B A C A; centres across the view.
  const std::vector<uint32_t> texture = {1, 2, 1, 3, 1};
  const std::vector<float> half = {1, 1, 1, 1, 1};
  struct Case {
    std::vector<float> centre;
    int lookahead;
    std::vector<uint32_t> order;
  } cases[] = {
      {{0, 10, 20, 30, 40}, 1, {0, 1, 2, 3, 4}},  // look-ahead 1: the plain back-to-front order
      {{0, 10, 20, 30, 40}, 2, {0, 1, 2, 3, 4}},  // the next A is two places on: out of reach
      {{0, 10, 20, 30, 40}, 8, {0, 2, 4, 1, 3}},  // no overlaps: the A's gather
      {{0, 10, 10.5f, 30, 40}, 8, {0, 1, 2, 4, 3}},  // the second A overlaps B and stays; the third joins it
      {{0, 40, 20, 30, 30.5f}, 8, {0, 2, 1, 3, 4}},  // the third A overlaps C: it stays behind it
  };
  for (const Case& c : cases) {
    std::vector<BillboardEntry> entries;
    for (uint32_t i = 0; i < 5; ++i) entries.push_back({i * 10, i});
    billboard_group(entries, c.lookahead, texture, c.centre, half);
    std::vector<uint32_t> order;
    for (const BillboardEntry& e : entries) order.push_back(e.index);
    EXPECT_EQ(order, c.order) << "look-ahead " << c.lookahead << ", centre[2] " << c.centre[2];
  }
}

TEST(SceneMath, GhostsFadeInBetweenHalfAndFullFadeDistance) {
  EXPECT_EQ(scene_ghost_opacity(10, 10), 1);
  EXPECT_EQ(scene_ghost_opacity(5, 10), 0);
  EXPECT_NEAR(scene_ghost_opacity(7.5f, 10), 0.5f, 1e-6f);
  EXPECT_EQ(scene_ghost_opacity(3, 10), 0);
  // A fade distance of 0 (or worse) would divide 0 by 0: the ghost shows.
  for (float g : {0.0f, -5.0f, NAN}) {
    float o = scene_ghost_opacity(4, g);
    EXPECT_EQ(o, 1) << g;
  }
}

TEST(SceneMath, FlaresShowOnlyNearWhiteUnhiddenAndFadeAtTheEdges) {
  const float ahead[3] = {0, 0, -100}, edge[3] = {99.5f, 0, -100}, behind[3] = {0, 0, 5};
  EXPECT_EQ(scene_flare_intensity(ahead, true, 1, 0.75f, true, 1), 1);
  EXPECT_EQ(scene_flare_intensity(ahead, true, 1, 0.75f, false, 1), 0);  // not near white
  EXPECT_EQ(scene_flare_intensity(ahead, true, 1, 0.75f, true, 0.3f), 0);  // something in front
  EXPECT_EQ(scene_flare_intensity(behind, true, 1, 0.75f, true, 1), 0);
  float fading = scene_flare_intensity(edge, true, 1, 0.75f, true, 1);
  EXPECT_GT(fading, 0);
  EXPECT_LT(fading, 1);
  // A point flare far away hides behind anything nearer than its own depth's share.
  const float far_point[3] = {0, 0, -4000};
  EXPECT_EQ(scene_flare_intensity(far_point, false, 1, 0.75f, true, 0.5f), 0);
  EXPECT_EQ(scene_flare_intensity(far_point, false, 1, 0.75f, true, 0.9f), 1);
  EXPECT_NEAR(scene_depth_normalised(0, 0.5f, 5000), 0, 1e-6f);
  EXPECT_NEAR(scene_depth_normalised(1, 0.5f, 5000), 1, 1e-6f);
}

TEST(SceneCameras, TheEyeRidesTheUpperBodyAndPrints) {
  const double p[3] = {10, 20, 30}, R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  FirstPersonSettings s;
  s.height = 1;
  Camera c;
  FirstPersonGimbal g;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  first_person_camera(c, g, p, R, s, 0.01, out, 2.5);
  fclose(out);
  EXPECT_NEAR(c.position[1], 20 + 0.558383 + 0.5, 1e-5);
  EXPECT_NEAR(c.position[2], 30 - 0.79336953 - 0.4, 1e-5);
  EXPECT_STREQ(text,
               "t=2.500000 p0=10.000000 p1=21.058383 p2=28.806630 x0=1.000000 x1=0.000000 x2=0.000000 z0=0.000000 "
               "z1=0.000000 z2=1.000000\n");
  free(text);
  // Pitched down: the view direction gains a downward part.
  s.angle = 30;
  first_person_camera(c, g, p, R, s, 0.01, nullptr, 0);
  float f[3];
  camera_forward(c, f);
  EXPECT_NEAR(f[1], -0.5f, 1e-5f);
}

TEST(SceneCameras, TheGimbalLetsTheHorizonFollowARollSlowly) {
  const double p[3] = {0, 0, 0}, level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double a = 0.3, c = std::cos(a), s = std::sin(a);
  const double rolled[9] = {c, -s, 0, s, c, 0, 0, 0, 1};  // turned about z
  FirstPersonSettings set;
  set.gimbal = 100;
  FirstPersonGimbal g;
  Camera cam;
  first_person_camera(cam, g, p, level, set, 0.01, nullptr, 0);
  first_person_camera(cam, g, p, rolled, set, 0.01, nullptr, 0);
  // Rate 5 per second: 95 % of the roll is cancelled after 1/100 s.
  double shown = std::atan2(double(cam.rotation[3]), double(cam.rotation[0]));
  EXPECT_NEAR(shown, 0.3 * 0.05, 1e-4);
  for (int i = 0; i < 400; ++i) first_person_camera(cam, g, p, rolled, set, 0.01, nullptr, 0);
  EXPECT_NEAR(std::atan2(double(cam.rotation[3]), double(cam.rotation[0])), 0.3, 1e-3);
  // Without the gimbal the camera rolls with the body at once.
  set.gimbal = 0;
  first_person_camera(cam, g, p, rolled, set, 0.01, nullptr, 0);
  EXPECT_NEAR(std::atan2(double(cam.rotation[3]), double(cam.rotation[0])), 0.3, 1e-5);
}

TEST(SceneCameras, OrbitAndFreeCameraStayAboveTheGround) {
  Terrain t = terrain_fixture(4, 2);
  OrbitView v;
  v.target[0] = 20, v.target[1] = terrain_height(t, 20, 20) - 30, v.target[2] = 20;
  v.distance = 10;
  v.height = 5;
  v.yaw = 0.5f;
  Camera c;
  orbit_camera(c, v, &t);
  EXPECT_GE(c.position[1], terrain_height(t, c.position[0], c.position[2]) + 5 - 1e-3f);
  EXPECT_NEAR(std::hypot(c.position[0] - 20, c.position[2] - 20), 10, 1e-3);
  // Riding at speed the camera swings behind the direction of travel.
  v.riding = true;
  v.velocity[0] = 40;
  v.target[1] = 40;
  orbit_camera(c, v, &t);
  EXPECT_NEAR(c.position[0], 10, 1e-3);
  EXPECT_NEAR(c.position[2], 20, 1e-3);

  float position[3] = {20, 40, 20}, yaw = 0, pitch = -1.2f, roll = 0, zoom = 0;  // steeply down
  FreeCameraPose f{position, &yaw, &pitch, &roll};
  for (int tic = 0; tic < 2000; ++tic) free_camera_zoom_tic(f, zoom, 1, 0, 1.0f / 128, &t);
  EXPECT_GT(zoom, 0);
  EXPECT_LE(zoom, 100);
  EXPECT_GE(position[1], terrain_height(t, position[0], position[2]) + 2 - 1e-3f);
  // Aimed at a point it looks at it, level.
  const float target[3] = {position[0] + 10, position[1], position[2]};
  roll = 0.3f;
  free_camera_aim(f, target);
  Camera view;
  free_camera_view(view, f, 90);
  float forward[3];
  camera_forward(view, forward);
  EXPECT_NEAR(forward[0], 1, 1e-5f);
  EXPECT_EQ(roll, 0);
}

TEST(SceneCameras, TracksideZoomSpansItsSizeAtTheTarget) {
  TracksideCamera cam;
  cam.x = 0, cam.y = 0, cam.z = 0;
  cam.fov = 55;
  cam.auto_fov_size = 24;
  const float near_target[3] = {0, 0, -10}, far_target[3] = {0, 0, -200};
  Camera c;
  trackside_camera(c, cam, far_target, true, 0.01f);
  EXPECT_NEAR(c.fov, 2 * std::atan(12.0 / 200) * 180 / 3.14159265, 1e-3);
  float f[3];
  camera_forward(c, f);
  EXPECT_NEAR(f[2], -1, 1e-5f);
  trackside_camera(c, cam, near_target, true, 0.01f);
  EXPECT_EQ(c.fov, 55);  // never wider than its own
  // Without a cut the aim eases toward a new target.
  const float side[3] = {100, 0, -400};
  trackside_camera(c, cam, side, false, 0.01f);
  EXPECT_GT(cam.work[0], 0);
  EXPECT_LT(cam.work[0], 100);
}
