// Camera keyframes: the path between them, their order, removal and files.
#include "ui/keycam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_util.h"
#include "vfs/vfs.h"

namespace {

CameraKey key(float x, float y, float z, int tic, float fov = 90) {
  return CameraKey{{x, y, z}, {0, 0, 0, 1}, fov, tic};
}

KeycamView view(const CameraKeys& keys, double tic) {
  KeycamView v{};
  EXPECT_TRUE(keycam_view(keys, tic, v));
  return v;
}

TEST(Keycam, ThePathRunsThroughTheKeyframesSmoothly) {
  KeycamView v;
  EXPECT_FALSE(keycam_view({}, 0, v));
  // Two keyframes: a straight run, half way at the middle tic.
  CameraKeys two = {key(0, 0, 0, 0, 60), key(10, 0, 0, 128, 100)};
  v = view(two, 64);
  EXPECT_NEAR(v.position[0], 5, 1e-5);
  EXPECT_NEAR(v.fov, 80, 1e-4);
  EXPECT_NEAR(view(two, -5).position[0], 0, 0);      // before the first: the first
  EXPECT_NEAR(view(two, 500).position[0], 10, 0);    // after the last: the last

  // Four keyframes on a line at uneven gaps: the cubic with gap-scaled
  // tangents passes each keyframe exactly and keeps moving forwards.
  CameraKeys four = {key(0, 0, 0, 0), key(10, 0, 0, 100), key(30, 0, 0, 300), key(40, 0, 0, 400)};
  double last = -1;
  for (int t = 0; t <= 400; t += 10) {
    double x = view(four, t).position[0];
    EXPECT_GT(x, last) << t;
    last = x;
  }
  EXPECT_NEAR(view(four, 100).position[0], 10, 1e-5);
  EXPECT_NEAR(view(four, 300).position[0], 30, 1e-5);
  // Uniform speed along the line gives uniform motion between keyframes.
  EXPECT_NEAR(view(four, 200).position[0], 20, 1e-4);
  EXPECT_NEAR(view(four, 150).position[0], 15, 1e-4);

  // Two keyframes on one tic: no division, the camera holds the first.
  CameraKeys same = {key(0, 0, 0, 0), key(1, 1, 1, 50), key(9, 9, 9, 50), key(20, 0, 0, 100)};
  v = view(same, 50);
  EXPECT_TRUE(std::isfinite(v.position[0]));
  v = view(same, 75);
  EXPECT_TRUE(std::isfinite(v.position[0]) && std::isfinite(v.rotation[3]));

  // Rotations take the short way round and stay unit length.
  float s = float(std::sqrt(0.5));
  CameraKeys turn = {CameraKey{{0, 0, 0}, {0, 0, 0, 1}, 90, 0}, CameraKey{{0, 0, 0}, {0, -s, 0, -s}, 90, 100}};
  v = view(turn, 50);
  double length = 0;
  for (float q : v.rotation) length += q * q;
  EXPECT_NEAR(length, 1, 1e-5);
  // Half of a quarter turn about y, with the sign of the second keyframe.
  EXPECT_NEAR(std::fabs(v.rotation[1]), std::sin(M_PI / 8), 2e-2);
  EXPECT_NEAR(std::fabs(v.rotation[3]), std::cos(M_PI / 8), 2e-2);
}

TEST(Keycam, AddedKeyframesKeepTicOrderAndRemovalPicksTheNextOne) {
  CameraKeys keys;
  float p[3] = {0, 0, 0};
  for (int tic : {100, 0, 100, 50}) {
    p[0] = float(keys.size());
    keycam_add(keys, p, 0, 0, 90, tic);
  }
  // Equal tics stay in the order added.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].tic, 0);
  EXPECT_EQ(keys[1].tic, 50);
  EXPECT_EQ(keys[2].position[0], 0);
  EXPECT_EQ(keys[3].position[0], 2);

  keycam_delete(keys, 60);  // the first later than 60 is at 100; the one before it is at 50
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].position[0], 2);  // the first of the two at 100 went
  keycam_delete(keys, 60);  // again the one at 100
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].tic, 50);
  keycam_delete(keys, 500);  // none later: the last
  EXPECT_EQ(keys.size(), 1u);
  keycam_delete(keys, 0);  // fewer than two: all
  EXPECT_TRUE(keys.empty());

  // A yaw of a quarter turn and no pitch: about the vertical axis.
  keycam_add(keys, p, float(M_PI / 2), 0, 90, 0);
  EXPECT_NEAR(keys[0].rotation[1], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(keys[0].rotation[3], std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(keys[0].rotation[0], 0, 1e-6);
}

TEST(Keycam, FilesAreSortedOnReadingAndStopAtABadLine) {
  TempDir dir;
  Vfs vfs;
  vfs_set_folders(vfs, dir / "home", dir / "game");
  write_file(dir / "home/keycam/handmade",
             "5 0 0 0 0 0 1 90 256\n"
             "0 0 0 0 0 0 1 90 0\n"
             "\n"
             "1 0 0 0 0 0 1 90 128\n");
  CameraKeys keys;
  ASSERT_TRUE(keycam_read(keys, vfs, "handmade"));
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].tic, 0);
  EXPECT_EQ(keys[1].tic, 128);
  EXPECT_EQ(keys[2].tic, 256);

  write_file(dir / "home/keycam/broken",
             "0 0 0 0 0 0 1 90 64\n"
             "1 2 3\n"
             "2 0 0 0 0 0 1 90 0\n");
  EXPECT_FALSE(keycam_read(keys, vfs, "broken"));
  ASSERT_EQ(keys.size(), 1u);  // what came before the bad line stays
  EXPECT_EQ(keys[0].tic, 64);
  write_file(dir / "home/keycam/nan", "nan 0 0 0 0 0 1 90 64\n");
  EXPECT_FALSE(keycam_read(keys, vfs, "nan"));
  EXPECT_TRUE(keys.empty());

  EXPECT_FALSE(keycam_read(keys, vfs, "missing"));
  EXPECT_FALSE(keycam_write(keys, vfs, " "));
  EXPECT_FALSE(keycam_write(keys, vfs, "../escape"));
  vfs_shutdown(vfs);
}

}  // namespace
